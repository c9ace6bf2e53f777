# The shipped message files: every source messages/LANG/msgNN.txt is converted
# to code page 437 with CR LF line ends and written, without extension, to
# ${CMAKE_BINARY_DIR}/messages/LANG/msgNN. The program reads them from its
# current directory; French is the default set.
find_program(KX_ICONV iconv REQUIRED)
find_program(KX_AWK awk REQUIRED)

set(KX_MESSAGE_LANGUAGES fr en)
# Every set has the same files: msg41 to msg104 and msg201. A set that lacks
# one stops the configuration.
set(KX_MESSAGE_NAMES)
foreach(number RANGE 41 104)
  list(APPEND KX_MESSAGE_NAMES msg${number})
endforeach()
list(APPEND KX_MESSAGE_NAMES msg201)
set(KX_MESSAGE_CONVERTER ${CMAKE_CURRENT_LIST_DIR}/convert.sh)
set(KX_MESSAGE_OUTPUTS)
foreach(lang ${KX_MESSAGE_LANGUAGES})
  set(out_dir ${CMAKE_BINARY_DIR}/messages/${lang})
  file(MAKE_DIRECTORY ${out_dir})
  foreach(name ${KX_MESSAGE_NAMES})
    set(src ${CMAKE_CURRENT_LIST_DIR}/${lang}/${name}.txt)
    if(NOT EXISTS ${src})
      message(FATAL_ERROR "the message set ${lang} has no ${name}.txt")
    endif()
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
