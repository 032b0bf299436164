#pragma once
// Long path data in pieces. Qt's SVG renderer takes a path of more than
// 32,767 painter-path elements for a corrupt file and cuts it off there; a
// plotted map or a traced photo easily has more. The import hands it such a
// path as several pieces that continue one another (each starts with a move
// to where the last one ended), so the whole outline is drawn and the cut
// joins the pieces again where their ends meet.

#include <QString>
#include <QStringView>
#include <vector>

// Commands per piece: an arc becomes at most 15 painter-path elements, so a
// piece stays well below the renderer's limit.
inline constexpr int kPathPieceCommands = 2000;

// The path data d as pieces of at most maxCommands drawing commands each, in
// absolute coordinates (a close command in a later piece than its subpath's
// start becomes a line back to that start). A path of at most maxCommands
// commands comes back as one piece, unchanged. Data after an error is left
// out, as SVG renders a path only up to its first error.
std::vector<QString> SplitPathData(QStringView d, int maxCommands = kPathPieceCommands);
