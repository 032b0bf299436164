#pragma once
// The document Qt's SVG renderer (6.4, SVG Tiny 1.2) is given: a copy of the
// drawing with what it would get wrong, or must not do, put right first.
//  - Nothing outside the drawing: <image> (and any other element that loads
//    a file), <script> and <foreignObject> are dropped, every reference that
//    is not to an element of the drawing itself ("#id") is removed, and
//    processing instructions and the DOCTYPE are left out; paint from another
//    file is its fallback colour, or none.
//  - Sizes by SVG 1.1: lengths with units on shapes are written in user
//    units at 96 pixels to the inch (Qt reads them at 90, and ignores the
//    unit of a radius); percentages are resolved against the viewport they
//    belong to; a nested <svg> becomes a group with its position, viewBox
//    and preserveAspectRatio as a transform; a <use> of a <symbol> with a
//    viewBox gets the symbol's viewBox fitted into the use's width and height
//    as a transform. Lengths relative to a font (em, ex) on a shape cannot be
//    sized here: the document is refused.
//  - <rect rx ry>: Qt rounds the corner radii to whole percents of the half
//    width and height. Such rects become the equivalent <path>.
//  - <a> (a link) is drawn as the group it is; Qt leaves its content out.
//  - <symbol>: Qt does not know it; it becomes a <g> inside a <defs>, so it
//    is drawn only where it is used.
//  - <clipPath>, <mask>, <marker>, <pattern>, <flowRoot>: Qt draws their
//    content as shapes of their own. They are dropped: the shapes they would
//    clip or decorate are cut whole; a pattern leaves an empty gradient of
//    its id behind, so the shapes it fills are still drawn.
//  - Paths of more than kPathPieceCommands commands become a group of pieces
//    (svg_path_split.h), so Qt draws them whole.
//  - Paint that draws nothing ("transparent", rgba() or hsla() with an alpha
//    of 0) becomes "none"; Qt would paint it black.

#include <QByteArray>
#include <QStringView>

// The elements RenderableSvg drops with their content.
bool DroppedForRenderer(QStringView elementName);

// The corrected copy. The document must be well-formed (checked before).
// Throws SvgImportError for a shape whose size cannot be worked out.
QByteArray RenderableSvg(const QByteArray& data);
