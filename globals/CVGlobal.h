#pragma once
// Values and routines that the windows of every folder share: the cached window-frame, caption and
// scroll-bar metrics, the place and face of the extra caption button of the child windows, the
// background pattern, the program's half-up rounding, the rubber-band pens, and the last line of
// defence that keeps exceptions out of Qt's event dispatch.
#include "platform/Graphics.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QPainter;
class QPoint;
class QImage;
class QMargins;
class QRect;
class QSize;
class QWidget;

// Messages shared by several windows.
inline constexpr const char* SErrorSavingPicture = "Error Saving Picture %s";
inline constexpr const char* SSaveChangesTo = "Save changes to %s ?";

// ---- Metrics (filled by InitCVGlobal and again by ReadCaptionMetrics) ----------------------------
extern int SM_CXFRAME;   // width of a child window's sizing frame
extern int SM_CYFRAME;   // height of a child window's sizing frame
extern int SM_CXEDGE;    // width of a sunken 3-D edge
extern int SM_CYEDGE;    // height of a sunken 3-D edge
extern int SM_CYCAPTION; // caption bar height below the top frame
extern int SM_CYHSCROLL; // horizontal scroll bar height
extern int SM_CXVSCROLL; // vertical scroll bar width

// Width of one title-bar button slot (button plus spacing) of a child window.
extern int CaptionButtonWidth;
// Distance from a child window's right edge to the extra caption button's left edge, and the button's
// top, both in window coordinates (frame included).
extern int ExtraBtnRightOffset;
extern int ExtraBtnTop;

// Face of the extra caption button (null when the resource is missing); key-coloured pixels (the
// bottom-left pixel's colour) are not drawn.
extern TBitmap* ExtraBtnImage;
// Pattern brush behind pictures and clipboard items (null when the resource is missing).
extern TBitmap* NonCanvasImage;

// Creates the two bitmaps from the program's resources and reads the metrics; does nothing when it
// already ran. Needs the QApplication for the style's metrics (without one, classic values are used).
void InitCVGlobal();
// Frees the two bitmaps.
void DoneCVGlobal();
// Reads the metrics from the application's style and computes the extra caption button's place.
void ReadCaptionMetrics();

// A bitmap from the program's resources by name ("EXTRABTNIMAGE", "NONCANVASIMAGE", "NONCanvas"),
// or null when there is no such resource or it cannot be read.
std::unique_ptr<TBitmap> LoadBitmapResource(const std::string& Name);

// A copy of Bitmap as a QImage (Format_ARGB32, opaque) for painting on widgets; with KeyTransparent,
// pixels of the bitmap's transparent colour become fully transparent.
QImage BitmapToQImage(const TBitmap& Bitmap, bool KeyTransparent);
// The same for the part Rect of Bitmap only (cut to the bitmap; a null image when nothing is left):
// pixel (0, 0) of the result is pixel Rect.topLeft() of the bitmap.
QImage BitmapToQImage(const TBitmap& Bitmap, bool KeyTransparent, const QRect& Rect);

// ---- Numbers and points -----------------------------------------------------------------------------
// X + 0.5 truncated toward zero: 2.5 gives 3, -2.5 gives -2.
int RoundHalfUp(double X);
inline bool PointsEqual(const TPoint& A, const TPoint& B) { return A.X == B.X && A.Y == B.Y; }

// ---- Rubber-band pens ---------------------------------------------------------------------------------
// Pen of Width and PenStyle that inverts what it crosses, clear brush: drawing a figure twice restores
// the pixels.
void SetXorPen(TCanvas& Canvas, TPenStyle PenStyle, int Width);
// Plain drawing again: copy mode, solid pen, solid brush.
void ResetPen(TCanvas& Canvas);
// The same on a QPainter: the raster engine inverts exactly (NOT destination); other paint engines
// use a white pen in difference mode, which inverts as well.
void SetXorPen(QPainter& Painter, TPenStyle PenStyle, int Width);
void ResetPen(QPainter& Painter);

// ---- Dialog places ------------------------------------------------------------------------------------
// The place of a client area of Size in a frame of Frame (the window manager's frame and title bar)
// nearest to Place at which the framed window lies wholly in Area. A window larger than Area keeps the
// top left corner of its frame, and so its title bar, in Area.
QPoint PlaceInArea(const QPoint& Place, const QSize& Size, const QMargins& Frame, const QRect& Area);
// The place of a client area of Size in a frame of Frame at which the framed window stands centred on
// Owner (a window's frame).
QPoint CentredPlace(const QRect& Owner, const QSize& Size, const QMargins& Frame);
// The work area of the screen at Place, else of the screen Dialog's owner is on.
QRect WorkAreaAt(const QWidget& Dialog, const QPoint& Place);

// Puts Dialog (at the size it shows at) for the showing under way at Place, or centred on its owner's
// window without one, moved the least that brings it wholly onto the work area with its frame and title
// bar, and keeps its geometry there while its window stands there. Qt takes the window manager's report
// for the place, and icewm reports a modal window one title bar lower than it maps it, whichever gravity
// the window gives: without this the dialog's geometry, and a place kept from it for the next opening,
// would be that much too low. Once the window is on the screen, where it stands is asked of the X server;
// where the window manager puts it stays its decision. The frame is asked of the window manager before
// the window is mapped; one that does not answer (fluxbox) has the frame of the last dialog placed so
// stand for it, or the owner's. Where the frame it truly gets once mapped (a moment later under fluxbox)
// places it otherwise, and the window stands where it was asked to, it is placed again by that frame.
void PlaceOnWorkArea(QWidget* Dialog, const std::optional<QPoint>& Place);

// From now on every dialog the program opens (its own, and Qt's file, print and message dialogs: a
// framed top-level QDialog) is put, at each showing, at the place Qt or the dialog itself gave it, moved
// the least that brings it wholly onto the work area with its frame and title bar (PlaceOnWorkArea). A
// dialog that calls PlaceOnWorkArea itself says so with SetPlacesItself and is left alone. Installed once
// on the application; calling it again changes nothing.
void PlaceDialogsOnWorkArea();
void SetPlacesItself(QWidget* Dialog);

// ---- Exceptions inside event handlers ------------------------------------------------------------------
// Called from the catch block of an event handler: reports the exception being handled (its message;
// "Unknown error" for a foreign exception) through EventExceptionHandler, or in a message box over
// Parent when no handler is set. Never throws.
void ReportEventException(QWidget* Parent) noexcept;
// Replaces the message box (tests, the user-interface services of the main window).
extern std::function<void(QWidget* Parent, const std::string& Message)> EventExceptionHandler;

// Runs Body and reports any exception it raises instead of letting it leave the event handler.
template <typename F>
void GuardEvent(QWidget* Parent, F&& Body) noexcept
{
    try {
        Body();
    } catch (...) {
        ReportEventException(Parent);
    }
}
