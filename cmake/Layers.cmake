# One static library per folder of src/, linked only to the layers below it (see
# scripts/check-layers.py, which CI runs, for the order). Every layer includes from src/.
function(vantiro_layer name)
    cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
    add_library(vantiro_${name} STATIC ${L_SOURCES})
    target_include_directories(vantiro_${name} PUBLIC
        "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/src/generated")
    target_link_libraries(vantiro_${name} PUBLIC ${L_DEPS})
endfunction()
