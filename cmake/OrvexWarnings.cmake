# ORVEX_GNU_LIKE: the compiler takes GCC's options (GCC, Clang); the
# project's compiler-specific flags are given only then.
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
  set(ORVEX_GNU_LIKE TRUE)
else()
  set(ORVEX_GNU_LIKE FALSE)
endif()

# orvex_set_warnings(target): the warning set of the project's own code.
function(orvex_set_warnings target)
  if(ORVEX_GNU_LIKE)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
      -Wnon-virtual-dtor -Woverloaded-virtual)
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  endif()
endfunction()
