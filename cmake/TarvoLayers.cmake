# One library per layer, and a build step that keeps the layers' direction.
#
# A layer owns folders (and, for the programs, single files); a source file belongs to
# the layer owning the longest folder that holds it, an exact file beating any folder.
# A layer may include its own headers and those of the layers it is built on (LAYERS,
# followed down); a layer without GUI may not include Qt's widget or painting modules.
# tarvo_check_layers() adds the step, run by every build, that refuses anything else.

set(TARVO_LAYER_NAMES "" CACHE INTERNAL "")
include(${CMAKE_CURRENT_LIST_DIR}/layer_owner.cmake)

# tarvo_layer(<name> [GUI] [TOOL] [DIRS dir...] [FILES file...] [LIBRARY_DIRS dir...]
#             [LAYERS lower...] [LINK lib...] [EXTRA source...])
# DIRS: the folders the layer owns (relative to the source root); its library is built from
# the sources under LIBRARY_DIRS when given (test layers own test folders whose files are
# not library code), else under DIRS. Sources under a "tools" folder and files named
# test_main*.cpp are programs, never library code, except in a TOOL layer: the units of
# one program that sit beside its main (the main itself is the program's own layer's).
# No source gives an INTERFACE library.
function(tarvo_layer name)
    cmake_parse_arguments(L "GUI;TOOL" "" "DIRS;FILES;LIBRARY_DIRS;LAYERS;LINK;EXTRA" ${ARGN})
    set(TARVO_LAYER_NAMES ${TARVO_LAYER_NAMES} ${name} CACHE INTERNAL "")
    set(TARVO_LAYER_${name}_DIRS "${L_DIRS}" CACHE INTERNAL "")
    set(TARVO_LAYER_${name}_FILES "${L_FILES}" CACHE INTERNAL "")
    if(L_LIBRARY_DIRS)
        set(TARVO_LAYER_${name}_LIBRARY_DIRS "${L_LIBRARY_DIRS}" CACHE INTERNAL "")
    else()
        set(TARVO_LAYER_${name}_LIBRARY_DIRS "${L_DIRS}" CACHE INTERNAL "")
    endif()
    set(TARVO_LAYER_${name}_LAYERS "${L_LAYERS}" CACHE INTERNAL "")
    set(TARVO_LAYER_${name}_LINK "${L_LINK}" CACHE INTERNAL "")
    set(TARVO_LAYER_${name}_EXTRA "${L_EXTRA}" CACHE INTERNAL "")
    set(TARVO_LAYER_${name}_GUI ${L_GUI} CACHE INTERNAL "")
    set(TARVO_LAYER_${name}_TOOL ${L_TOOL} CACHE INTERNAL "")
    set(TARVO_LAYER_${name}_EXECUTABLE "" CACHE INTERNAL "")
endfunction()

# The library sources of a layer: what its library folders hold and it owns.
function(tarvo_layer_sources name out)
    set(result "")
    foreach(dir ${TARVO_LAYER_${name}_LIBRARY_DIRS})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
        foreach(file ${found})
            if((file MATCHES "(^|/)tools/" AND NOT TARVO_LAYER_${name}_TOOL) OR file MATCHES "(^|/)test_main[^/]*\\.cpp$")
                continue()
            endif()
            tarvo_layer_owner(${file} owner)
            if(owner STREQUAL name)
                list(APPEND result ${CMAKE_SOURCE_DIR}/${file})
            endif()
        endforeach()
    endforeach()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Creates the library of every declared layer not created yet, in declaration order.
function(tarvo_create_layers)
    foreach(name ${TARVO_LAYER_NAMES})
        if(TARGET ${name})
            continue()
        endif()
        set(executable "${TARVO_LAYER_${name}_EXECUTABLE}")
        if(executable)
            set(file ${TARVO_LAYER_${name}_FILES})
            if(EXISTS ${CMAKE_SOURCE_DIR}/${file} AND NOT TARGET ${executable})
                add_executable(${executable} ${CMAKE_SOURCE_DIR}/${file})
                target_link_libraries(${executable} PRIVATE ${TARVO_LAYER_${name}_LAYERS})
            endif()
            continue()
        endif()
        tarvo_layer_sources(${name} sources)
        set(compiled ${sources})
        list(FILTER compiled INCLUDE REGEX "\\.cpp$")
        if(compiled)
            add_library(${name} STATIC ${sources} ${TARVO_LAYER_${name}_EXTRA})
            target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
            target_link_libraries(${name} PUBLIC ${TARVO_LAYER_${name}_LAYERS} ${TARVO_LAYER_${name}_LINK})
        else()
            add_library(${name} INTERFACE)
            target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
            target_link_libraries(${name} INTERFACE ${TARVO_LAYER_${name}_LAYERS} ${TARVO_LAYER_${name}_LINK})
        endif()
    endforeach()
endfunction()

# A program: one file with its main, a layer of its own built on LAYERS. Declare it before
# tarvo_create_layers(), which makes the executable, so no library takes in its main.
function(tarvo_program name file)
    cmake_parse_arguments(P "GUI" "" "LAYERS" ${ARGN})
    if(P_GUI)
        tarvo_layer(${name}_program GUI FILES ${file} LAYERS ${P_LAYERS})
    else()
        tarvo_layer(${name}_program FILES ${file} LAYERS ${P_LAYERS})
    endif()
    set(TARVO_LAYER_${name}_program_EXECUTABLE ${name} CACHE INTERNAL "")
endfunction()

# Every build checks the include lines of every layer against its allowed layers.
function(tarvo_check_layers)
    set(rules ${CMAKE_BINARY_DIR}/layer_rules.cmake)
    set(content "set(TARVO_LAYER_NAMES \"${TARVO_LAYER_NAMES}\")\n")
    set(depends "")
    foreach(name ${TARVO_LAYER_NAMES})
        # The layers it may use: itself and everything below it.
        set(allowed ${name})
        set(queue ${TARVO_LAYER_${name}_LAYERS})
        while(queue)
            list(POP_FRONT queue next)
            if(next IN_LIST allowed OR NOT next IN_LIST TARVO_LAYER_NAMES)
                continue()
            endif()
            list(APPEND allowed ${next})
            list(APPEND queue ${TARVO_LAYER_${next}_LAYERS})
        endwhile()
        foreach(key DIRS FILES LIBRARY_DIRS GUI)
            string(APPEND content "set(TARVO_LAYER_${name}_${key} \"${TARVO_LAYER_${name}_${key}}\")\n")
        endforeach()
        string(APPEND content "set(TARVO_LAYER_${name}_ALLOWED \"${allowed}\")\n")
        foreach(dir ${TARVO_LAYER_${name}_DIRS} ${TARVO_LAYER_${name}_LIBRARY_DIRS})
            file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
            list(APPEND depends ${found})
        endforeach()
        foreach(file ${TARVO_LAYER_${name}_FILES})
            if(EXISTS ${CMAKE_SOURCE_DIR}/${file})
                list(APPEND depends ${CMAKE_SOURCE_DIR}/${file})
            endif()
        endforeach()
    endforeach()
    # Every header of Qt's modules with windows or painting, by bare name.
    set(guiHeaders "")
    foreach(module Qt6::Gui Qt6::Widgets Qt6::Svg)
        get_target_property(dirs ${module} INTERFACE_INCLUDE_DIRECTORIES)
        foreach(dir ${dirs})
            if(dir MATCHES "/Qt(Gui|Widgets|Svg)$" AND IS_DIRECTORY ${dir})
                file(GLOB names RELATIVE ${dir} ${dir}/Q*)
                list(APPEND guiHeaders ${names})
            endif()
        endforeach()
    endforeach()
    string(APPEND content "set(TARVO_GUI_HEADERS \"${guiHeaders}\")\n")
    file(CONFIGURE OUTPUT ${rules} CONTENT "${content}")
    list(REMOVE_DUPLICATES depends)
    set(stamp ${CMAKE_BINARY_DIR}/layer_check.stamp)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DRULES=${rules} -DSTAMP=${stamp}
                -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
        DEPENDS ${depends} ${rules} ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake ${CMAKE_SOURCE_DIR}/cmake/layer_owner.cmake
        COMMENT "Checking the layers' include direction"
        VERBATIM)
    add_custom_target(check_layers ALL DEPENDS ${stamp})
    # Nothing is compiled before the direction is known to hold.
    foreach(name ${TARVO_LAYER_NAMES})
        if(TARGET ${name})
            get_target_property(type ${name} TYPE)
            if(NOT type STREQUAL "INTERFACE_LIBRARY")
                add_dependencies(${name} check_layers)
            endif()
        endif()
    endforeach()
endfunction()
