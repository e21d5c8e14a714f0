# One place for the compiler options of every target.
option(TRADEPAL_WERROR "Treat warnings as errors" OFF)
option(TRADEPAL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

function(tradepal_options target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
    -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
    -fno-fast-math)
  if(TRADEPAL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(TRADEPAL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
