# The version that --version prints, the project's own.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/platform/host/start.cpp ${CMAKE_SOURCE_DIR}/tools/kxsim.cpp
             APPEND PROPERTY COMPILE_DEFINITIONS KX_VERSION="${PROJECT_VERSION}")
