# Translations: lupdate keeps the .ts files of this folder in step with the
# sources, lrelease turns them into .qm files that the programs carry as
# resources under :/translations. Only the Linguist command-line tools are
# needed (Debian's qt6-l10n-tools), not Qt's Linguist CMake package.
set(HTX_TRANSLATIONS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(HTX_QT_TOOL_HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}" /usr/lib/qt6/bin)
find_program(HTX_LRELEASE NAMES lrelease lrelease-qt6 HINTS ${HTX_QT_TOOL_HINTS} REQUIRED)
find_program(HTX_LUPDATE NAMES lupdate lupdate-qt6 HINTS ${HTX_QT_TOOL_HINTS} REQUIRED)

# Compiles translations/NAME.ts and embeds it in TARGET as
# :/translations/NAME.qm. Stored uncompressed: QTranslator then reads the
# resource where it lies, where a compressed one is first unpacked (zstd)
# at every start: a quarter of what a one-shot command line does after
# the dynamic linker.
function(htx_add_translation target name)
    set(ts ${HTX_TRANSLATIONS_DIR}/${name}.ts)
    set(qm ${CMAKE_CURRENT_BINARY_DIR}/translations/${name}.qm)
    add_custom_command(OUTPUT ${qm}
        COMMAND ${HTX_LRELEASE} -silent ${ts} -qm ${qm}
        DEPENDS ${ts}
        COMMENT "Compiling the translation ${name}"
        VERBATIM)
    qt_add_resources(${target} ${name}_translation PREFIX /translations OPTIONS --no-compress
                     BASE ${CMAKE_CURRENT_BINARY_DIR}/translations FILES ${qm})
endfunction()
