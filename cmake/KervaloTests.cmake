# kervalo_add_test(tst_name LABEL unit|pty|window|e2e [CORE] [TIMEOUT s] SOURCES ... [LIBS ...])
# Builds one QtTest executable and registers it with the offscreen platform.
# CORE links the core library alone, without the windows.
function(kervalo_add_test name)
    cmake_parse_arguments(T "CORE" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${name} ${T_SOURCES})
    if(T_CORE)
        target_link_libraries(${name} PRIVATE kervalo_test_core ${T_LIBS})
    else()
        target_link_libraries(${name} PRIVATE kervalo_test_support ${T_LIBS})
    endif()
    kervalo_target(${name})
    # ui_*.h come from kervalo_ui, which generates them.
    set_target_properties(${name} PROPERTIES AUTOUIC OFF)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        LABELS "${T_LABEL}"
        TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()
