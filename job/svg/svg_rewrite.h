#pragma once
// Qt's SVG renderer (6.4) draws some documents wrongly; the import hands it
// a corrected copy instead:
//  - <rect rx ry>: Qt rounds the corner radii to whole percents of the half
//    width and height, so the corners of a large sign are off by up to a
//    percent. Such rects become the equivalent <path> (straight sides and an
//    elliptical arc per corner, as SVG defines the rounded rect).
//  - <symbol>: Qt does not know it and draws its content where it stands,
//    while a <use> of it draws nothing. It becomes a <g> inside a <defs>, so
//    it is drawn only where it is used (at its own size: a symbol's viewBox
//    is not applied).
//  - <clipPath>, <mask>, <marker>, <pattern>, <flowRoot> (Inkscape's flowed
//    text): Qt does not know them either and draws their content (the clip
//    shape, the flow region) as shapes of their own. They are dropped: the
//    shapes they would clip or decorate are cut whole, flowed text is not
//    cut; a pattern leaves an empty gradient of its id behind, so the shapes
//    it fills are still drawn.

#include <QByteArray>

// Whether the document holds something RenderableSvg changes.
struct TSvgRewrites {
  bool roundedRects = false;
  bool symbols = false;
  bool droppedElements = false;
  bool Any() const { return roundedRects || symbols || droppedElements; }
};

// The elements RenderableSvg drops with their content.
bool DroppedForRenderer(QStringView elementName);

// The corrected copy; all other markup is copied as it stands. The document
// must be well-formed (checked before).
QByteArray RenderableSvg(const QByteArray& data);
