# The install rule: `cmake --install build --prefix P` puts the program and what it opens at run
# time under P in the layout it looks for them in (src/core/program_files.h: bin/, lib/korvane/,
# share/korvane/), and the desktop entry, the icon and the AppStream data where desktops look.
# The build tree holds the same layout, so the program runs from either.
set(KORVANE_APP_ID jp.dovrel.korvane2)
set(KORVANE_SCREENSHOT_URL "https://www.dovrel.jp/korvane/screenshots/" CACHE STRING
  "Where data/screenshots/ is published, ending in /: the AppStream data's screenshot addresses")

install(TARGETS korvane RUNTIME DESTINATION bin)
install(TARGETS vosketa korvane_web_engine korvane_keychain LIBRARY DESTINATION lib/korvane)
# The source tree's assets, the caption fonts and sounds the build makes beside them, and the
# licence list.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION share/korvane/assets)
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/korvane/assets/fonts
                  ${CMAKE_BINARY_DIR}/share/korvane/assets/subtitle_sounds
        DESTINATION share/korvane/assets OPTIONAL)
install(FILES ${KORVANE_LICENSES_JSON} DESTINATION share/korvane)

install(FILES ${CMAKE_SOURCE_DIR}/data/${KORVANE_APP_ID}.desktop DESTINATION share/applications)

# The AppStream data names the release by the version the app shows, and the screenshots'
# size (scripts/make-screenshots takes all three in one window) from the PNG's header.
file(READ ${CMAKE_SOURCE_DIR}/data/screenshots/home.png _png_size OFFSET 16 LIMIT 8 HEX)
string(LENGTH "${_png_size}" _png_size_length)
if(NOT _png_size_length EQUAL 16)
  message(FATAL_ERROR "data/screenshots/home.png is not a PNG (scripts/make-screenshots takes it)")
endif()
string(SUBSTRING ${_png_size} 0 8 _width)
string(SUBSTRING ${_png_size} 8 8 _height)
math(EXPR KORVANE_SCREENSHOT_WIDTH "0x${_width}")
math(EXPR KORVANE_SCREENSHOT_HEIGHT "0x${_height}")
configure_file(${CMAKE_SOURCE_DIR}/data/${KORVANE_APP_ID}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/share/metainfo/${KORVANE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/share/metainfo/${KORVANE_APP_ID}.metainfo.xml
        DESTINATION share/metainfo)

# The icon: the scalable drawing (scripts/make-icons) and the PNG sizes desktops ask for,
# rendered from it by the build.
add_executable(korvane_render_icon data/render_icon.cpp)
target_link_libraries(korvane_render_icon PRIVATE Qt6::Gui Qt6::Svg)
set(_icon_svg ${CMAKE_SOURCE_DIR}/data/icons/${KORVANE_APP_ID}.svg)
set(_icon_dir ${CMAKE_BINARY_DIR}/share/icons/hicolor)
set(_icon_sizes 16 22 24 32 48 64 128 256 512)
set(_icon_pngs)
foreach(size IN LISTS _icon_sizes)
  list(APPEND _icon_pngs ${_icon_dir}/${size}x${size}/apps/${KORVANE_APP_ID}.png)
endforeach()
add_custom_command(
  OUTPUT ${_icon_pngs}
  COMMAND korvane_render_icon ${_icon_svg} ${_icon_dir} ${_icon_sizes}
  DEPENDS korvane_render_icon ${_icon_svg}
  COMMENT "Rendering the app's icon")
add_custom_target(korvane_icons ALL DEPENDS ${_icon_pngs})
install(FILES ${_icon_svg} DESTINATION share/icons/hicolor/scalable/apps)
install(DIRECTORY ${_icon_dir} DESTINATION share/icons)
