#pragma once

#include <QFont>

// The window's texts are set in "宋体" (SimSun). Where the system has no such
// font, a Song-style CJK font that Debian ships stands in for it.
namespace SongFont {

inline constexpr char16_t Family[] = u"宋体";

// Maps "宋体" and "SimSun" to an installed Song-style font; harmless to call
// more than once.
void InstallSubstitutions();

// The window's font at the size: "宋体", or in a window whose translation
// names Latin families for it, those first and "宋体" for the Chinese that
// remains (the language's own name, module texts in the monitor). A Song
// face's Latin letters are hard to read: its "l" looks like "1".
QFont Font(double pointSize, bool bold = false);

} // namespace SongFont
