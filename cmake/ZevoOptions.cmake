# Compiler settings shared by every target of the project.
# (Include directories are each library's own: a library's folder is seen only by what
# links it.)
add_library(zevo_options INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(zevo_options INTERFACE -Wall -Wextra)
  if(ZEVO_WERROR)
    target_compile_options(zevo_options INTERFACE -Werror)
  endif()
endif()

if(ZEVO_SANITIZE)
  string(REPLACE ";" "," _zevo_san "${ZEVO_SANITIZE}")
  add_compile_options(-fsanitize=${_zevo_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${_zevo_san})
endif()

target_link_libraries(zevo_options INTERFACE Threads::Threads)
