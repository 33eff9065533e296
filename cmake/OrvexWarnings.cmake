# orvex_set_warnings(target): the warning set of the project's own code.
function(orvex_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Woverloaded-virtual)
endfunction()
