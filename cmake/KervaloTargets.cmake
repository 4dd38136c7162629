# Warnings for the project's own code; errors come from COMPILE_WARNING_AS_ERROR.
add_library(kervalo_warnings INTERFACE)
target_compile_options(kervalo_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
# Every conversion between bytes and text is written out.
target_compile_definitions(kervalo_warnings INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY)

function(kervalo_target target)
    target_link_libraries(${target} PRIVATE kervalo_warnings)
    set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ON)
endfunction()

# A subsystem's library: our warnings, and built only after the check that
# no source includes a folder on its own floor or above.
function(kervalo_library target)
    kervalo_target(${target})
    add_dependencies(${target} kervalo_layers)
endfunction()
