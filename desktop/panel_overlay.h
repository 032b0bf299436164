#pragma once
// Draws the panels of a job taller than the media over its preview: each
// panel's edges, the overlap strips shaded, and each panel's number.

class QPainter;
struct PanelPreview;

void PaintPanelOverlay(QPainter& painter, const PanelPreview& panels);
