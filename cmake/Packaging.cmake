# Installation (`cmake --install build --prefix P`) and the Debian package (`make package`).
#
# The installed tree is relocatable: the programs find their resources at ../share/quillmark from their own
# folder (AppPaths::resourcesDir), so these destinations are fixed rather than GNUInstallDirs variables.
set(QM_DATA_DIR share/quillmark)

# The build tree has the same shape: build/bin beside build/share/quillmark, a link to the source resources.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/share)
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/resources ${CMAKE_BINARY_DIR}/${QM_DATA_DIR} SYMBOLIC)

# The stamp fonts Debian does not package are fetched by scripts/install-fonts.sh into this folder, which the
# source fonts table names; an installation carries its own copies under share/quillmark/fonts, so it works
# offline and without that folder.
set(QM_FETCHED_FONT_DIR /usr/local/share/quillmark/fonts CACHE PATH "where scripts/install-fonts.sh puts fonts")
set(fonts_table_file ${CMAKE_SOURCE_DIR}/resources/fonts.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fonts_table_file})
file(READ ${fonts_table_file} fonts_table)
string(JSON font_count LENGTH "${fonts_table}" fonts)
math(EXPR last_font "${font_count} - 1")
set(bundled_fonts)
set(system_fonts)
foreach(index RANGE ${last_font})
    string(JSON font_file GET "${fonts_table}" fonts ${index} file)
    cmake_path(GET font_file PARENT_PATH font_folder)
    if(font_folder STREQUAL QM_FETCHED_FONT_DIR)
        list(APPEND bundled_fonts ${font_file})
    elseif(IS_ABSOLUTE ${font_file})
        list(APPEND system_fonts ${font_file})
    endif()
endforeach()
list(REMOVE_DUPLICATES bundled_fonts)
foreach(font_file ${bundled_fonts})
    if(NOT EXISTS ${font_file})
        message(WARNING "${font_file} is missing: run scripts/install-fonts.sh before installing or packaging")
    endif()
endforeach()
string(REPLACE "\"${QM_FETCHED_FONT_DIR}/" "\"fonts/" installed_fonts_table "${fonts_table}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/packaging/fonts.json CONTENT "${installed_fonts_table}" @ONLY)

install(TARGETS quillmark quillmark-app RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/icons ${CMAKE_SOURCE_DIR}/resources/logos
                  ${CMAKE_SOURCE_DIR}/resources/samples ${CMAKE_SOURCE_DIR}/resources/style
        DESTINATION ${QM_DATA_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/config.json ${CMAKE_BINARY_DIR}/packaging/fonts.json
        DESTINATION ${QM_DATA_DIR})
install(FILES ${bundled_fonts} DESTINATION ${QM_DATA_DIR}/fonts)
# Each bundled font's licence goes with it, named after its npm package: the package's LICENSE file, or for
# Julee (whose package carries none) the copyright notice from the font's own name table with the SIL Open Font
# License it names.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/font-licences/ DESTINATION share/doc/quillmark/fonts)

# The desktop entry ("Open with Quillmark" in file managers) is named after the AppStream id.
install(FILES ${CMAKE_SOURCE_DIR}/resources/quillmark.desktop DESTINATION share/applications
        RENAME org.quillmark.app.desktop)
configure_file(${CMAKE_SOURCE_DIR}/packaging/org.quillmark.app.metainfo.xml
               ${CMAKE_BINARY_DIR}/packaging/org.quillmark.app.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/org.quillmark.app.metainfo.xml DESTINATION share/metainfo)

# The app icon: the SVG, and PNGs drawn from it by Qt's SVG renderer at build time.
set(icon_sizes 16 24 32 48 64 128 256 512)
set(icon_dir ${CMAKE_BINARY_DIR}/packaging/icons)
set(icon_pngs)
foreach(size ${icon_sizes})
    list(APPEND icon_pngs ${icon_dir}/${size}x${size}/apps/quillmark.png)
endforeach()
add_executable(qm_render_icon ${CMAKE_SOURCE_DIR}/packaging/render_icon.cpp)
target_link_libraries(qm_render_icon PRIVATE Qt6::Gui Qt6::Svg)
add_custom_command(OUTPUT ${icon_pngs}
                   COMMAND qm_render_icon ${CMAKE_SOURCE_DIR}/packaging/quillmark.svg ${icon_dir} ${icon_sizes}
                   DEPENDS qm_render_icon ${CMAKE_SOURCE_DIR}/packaging/quillmark.svg
                   COMMENT "Drawing the app icon")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/quillmark.svg DESTINATION share/icons/hicolor/scalable/apps)
install(DIRECTORY ${icon_dir}/ DESTINATION share/icons/hicolor)

# Manual pages from the programs' own --help and --version (help2man), and the bash completion from the
# same help texts and `quillmark settings keys`, so neither drifts from the programs.
find_program(HELP2MAN help2man REQUIRED)
set(man_dir ${CMAKE_BINARY_DIR}/packaging/man)
add_custom_command(OUTPUT ${man_dir}/quillmark.1.gz
                   COMMAND sh ${CMAKE_SOURCE_DIR}/packaging/manpage.sh $<TARGET_FILE:quillmark>
                           "stamp a credit watermark onto photos and videos" ${man_dir}/quillmark.1.gz
                   DEPENDS quillmark ${CMAKE_SOURCE_DIR}/packaging/manpage.sh
                           ${CMAKE_SOURCE_DIR}/packaging/environment.h2m
                   COMMENT "Writing quillmark(1)")
add_custom_command(OUTPUT ${man_dir}/quillmark-app.1.gz
                   COMMAND sh ${CMAKE_SOURCE_DIR}/packaging/manpage.sh $<TARGET_FILE:quillmark-app>
                           "the Quillmark app: stamp a credit watermark onto photos and videos"
                           ${man_dir}/quillmark-app.1.gz
                   DEPENDS quillmark-app ${CMAKE_SOURCE_DIR}/packaging/manpage.sh
                           ${CMAKE_SOURCE_DIR}/packaging/environment.h2m
                   COMMENT "Writing quillmark-app(1)")
set(completion_dir ${CMAKE_BINARY_DIR}/packaging/completions)
add_custom_command(OUTPUT ${completion_dir}/quillmark ${completion_dir}/quillmark-app
                   COMMAND sh ${CMAKE_SOURCE_DIR}/packaging/completion.sh $<TARGET_FILE:quillmark>
                           $<TARGET_FILE:quillmark-app> ${completion_dir}
                   DEPENDS quillmark quillmark-app ${CMAKE_SOURCE_DIR}/packaging/completion.sh
                   COMMENT "Writing the bash completion")
add_custom_target(qm_install_files ALL
                  DEPENDS ${icon_pngs} ${man_dir}/quillmark.1.gz ${man_dir}/quillmark-app.1.gz
                          ${completion_dir}/quillmark ${completion_dir}/quillmark-app)
install(FILES ${man_dir}/quillmark.1.gz ${man_dir}/quillmark-app.1.gz DESTINATION share/man/man1)
install(FILES ${completion_dir}/quillmark ${completion_dir}/quillmark-app
        DESTINATION share/bash-completion/completions)

# The Debian package: Depends from the libraries the programs link (dpkg-shlibdeps), the Debian packages
# that hold the system fonts of the fonts table and the libraries loaded on their first call (asked of dpkg:
# FFmpeg, libheif and Exiv2 are not linked, so dpkg-shlibdeps does not see them), and the image format
# plugins Qt loads at run time for WebP and TIFF photos.
set(first_use_libraries)
foreach(library avcodec avformat avutil swresample swscale heif exiv2)
    if(QM_${library}_LIBRARY)
        get_filename_component(real "${QM_${library}_LIBRARY}" REALPATH)
        list(APPEND first_use_libraries ${real})
    endif()
endforeach()
# Adds the Debian packages that hold the files after `what` (asked of dpkg) to the list `out`; `what` names
# the files in the warning when dpkg does not know one of them.
function(qm_add_owning_packages out what)
    if(NOT ARGN)
        return()
    endif()
    execute_process(COMMAND dpkg-query -S ${ARGN} OUTPUT_VARIABLE owned_by RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0)
        message(WARNING "dpkg-query cannot name the packages of every ${what}")
    endif()
    set(packages ${${out}})
    # A line a file, "fonts-liberation2: /usr/share/…" or "libexiv2-27:amd64: /usr/lib/…": the package is
    # what stands before the first colon.
    string(REPLACE "\n" ";" lines "${owned_by}")
    foreach(line ${lines})
        if(line MATCHES "^([^:]+):")
            list(APPEND packages ${CMAKE_MATCH_1})
        endif()
    endforeach()
    set(${out} ${packages} PARENT_SCOPE)
endfunction()
set(owned_packages)
qm_add_owning_packages(owned_packages "system font in ${fonts_table_file}" ${system_fonts})
qm_add_owning_packages(owned_packages "library loaded on first use" ${first_use_libraries})
list(REMOVE_DUPLICATES owned_packages)
list(SORT owned_packages)
list(JOIN owned_packages ", " owned_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmark)
set(CPACK_PACKAGE_VENDOR Quillmark)
set(CPACK_PACKAGE_CONTACT "Quillmark <support@quillmark.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stamp a credit watermark onto photos and videos")
set(CPACK_PACKAGE_DESCRIPTION "Quillmark stamps a credit watermark onto photos and videos: a device line, a \
credit line, a logo and an optional date stamp, each styled, sized and placed by the user. It ships as a \
desktop app (quillmark-app) and a command-line tool (quillmark).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quillmark.org)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${owned_depends}, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
