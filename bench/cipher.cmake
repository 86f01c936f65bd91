# The payload cipher against OpenSSL's DES in ECB mode over the same buffer.
add_executable(cipher_bench ${CMAKE_CURRENT_LIST_DIR}/cipher_bench.cpp)
target_link_libraries(cipher_bench PRIVATE zevo_imagefile OpenSSL::Crypto benchmark::benchmark zevo_options)
