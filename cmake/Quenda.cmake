# Helpers shared by every area.

# quenda_add_test(<name> LABEL <area> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>])
# Builds a QtTest executable and registers it with CTest under its area label, headless, with preferences of its
# own (machine-wide ones, such as /etc/xdg/Quenda/quenda.conf of an installed back office, are not read).
function(quenda_add_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    if(NOT ARG_LABEL)
        message(FATAL_ERROR "quenda_add_test(${name}): LABEL is required")
    endif()
    qt_add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE QUENDA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               QUENDA_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABEL};${ARG_LABELS}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Material;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.home/config;XDG_CONFIG_DIRS=${CMAKE_CURRENT_BINARY_DIR}/${name}.home/xdg;XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.home/data;XDG_CACHE_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.home/cache;${ARG_ENV}")
endfunction()
