# SPDX-License-Identifier: MIT
# One place for the compiler options of every target.
option(TRADEPAL_WERROR "Treat warnings as errors" OFF)
option(TRADEPAL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# Debian's hardening flags (dpkg-buildflags with hardening=+all), for optimised builds only:
# fortified string and memory functions, a stack protector, a read-only relocation table bound
# at start-up, and position-independent programs.
option(TRADEPAL_HARDEN "Build with the Debian hardening flags" OFF)
if(TRADEPAL_HARDEN)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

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
  if(TRADEPAL_HARDEN)
    target_compile_definitions(${target} PRIVATE _FORTIFY_SOURCE=2)
    target_compile_options(${target} PRIVATE -fstack-protector-strong -fstack-clash-protection
                                             -Wformat -Werror=format-security)
    target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
  endif()
  if(TRADEPAL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
