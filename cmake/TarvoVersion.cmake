# Compiles a version block into an executable. The block is a marked text in
# the read-only data that the file utilities find by scanning the file; it holds
# the string table and the fixed fields (version numbers, flags, OS, file type).
function(tarvo_add_version_block target internal_name description)
    set(VB_INTERNAL_NAME "${internal_name}")
    set(VB_DESCRIPTION "${description}")
    set(VB_MAJOR ${PROJECT_VERSION_MAJOR})
    set(VB_MINOR ${PROJECT_VERSION_MINOR})
    set(VB_RELEASE ${PROJECT_VERSION_PATCH})
    set(VB_BUILD ${PROJECT_VERSION_TWEAK})
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/version_block.cpp.in ${out} @ONLY)
    target_sources(${target} PRIVATE ${out})
endfunction()
