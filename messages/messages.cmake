# The shipped message files: every source messages/LANG/msgNN.txt is converted
# to code page 437 with CR LF line ends and written, without extension, to
# ${CMAKE_BINARY_DIR}/messages/LANG/msgNN. The program reads them from its
# current directory; French is the default set.
find_program(KX_ICONV iconv REQUIRED)
find_program(KX_AWK awk REQUIRED)

set(KX_MESSAGE_LANGUAGES fr en)
set(KX_MESSAGE_CONVERTER ${CMAKE_CURRENT_LIST_DIR}/convert.sh)
set(KX_MESSAGE_OUTPUTS)
foreach(lang ${KX_MESSAGE_LANGUAGES})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${lang}/msg*.txt)
  set(out_dir ${CMAKE_BINARY_DIR}/messages/${lang})
  file(MAKE_DIRECTORY ${out_dir})
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    set(out ${out_dir}/${name})
    add_custom_command(
      OUTPUT ${out}
      COMMAND sh ${KX_MESSAGE_CONVERTER} ${src} ${out}
      DEPENDS ${src} ${KX_MESSAGE_CONVERTER}
      COMMENT "Message ${lang}/${name}"
      VERBATIM)
    list(APPEND KX_MESSAGE_OUTPUTS ${out})
  endforeach()
endforeach()
add_custom_target(messages ALL DEPENDS ${KX_MESSAGE_OUTPUTS})
