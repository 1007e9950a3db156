#pragma once
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/end.h"
#include "platform/forms/colour.h"

class QMainWindow;
class QPainter;
class QMenuBar;
class QWidget;

namespace platform {

class Control;
class MenuItem;
class Canvas;
class FormWindow;

/// A window of the game: its life events as virtual handlers, a persistent
/// drawing surface in logical units, its controls and its menu bar.
///
/// Logical units: once a Form_Resize sets the scale to 800 x 600, every
/// position, size and mouse coordinate is in those units, whatever the size
/// of the window in pixels. Before that the scale is in pixels.
class Form {
 public:
  enum WindowState { vbNormal = 0, vbMinimized = 1, vbMaximized = 2 };
  enum UnloadMode { vbFormControlMenu = 0, vbFormCode = 1 };

  /// designWidthTwips/HeightTwips: the client area as designed, which also
  /// fixes how design places given in twips become logical units.
  Form(int designWidthTwips, int designHeightTwips);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // ---- handlers, named as the game names them
  virtual void Form_Load() {}
  virtual void Form_Activate() {}
  virtual void Form_Resize() {}
  virtual void Form_QueryUnload(int& /*Cancel*/, int /*UnloadMode*/) {}
  virtual void Form_Unload(int& /*Cancel*/) {}
  virtual void Form_MouseDown(int /*Button*/, int /*Shift*/, float /*X*/, float /*Y*/) {}

  // ---- the window
  void setCaption(const QString& caption);
  QString Caption() const;
  void setIcon(const QImage& icon);
  /// Shows the window modelessly and makes it the program's active form; the
  /// activation handler runs from the event queue.
  void Show();
  bool Visible() const;
  int WindowState() const;
  void setWindowState(int state);
  /// Raises the activation as a switch by the user to this window would.
  void userActivate();
  /// Runs fn from the event queue once the window has shown its first frame,
  /// at once if it has: work that the first sight of the window must not wait for.
  void afterFirstFrame(std::function<void()> fn);
  /// Unloads the form as the program does (mode 1) or as the close box does
  /// (mode 0): query, unload handler, then the window is gone.
  /// Returns false when the query cancelled it.
  bool unload(int mode = vbFormCode);
  bool loaded() const { return !unloaded_; }

  // ---- scale
  void setScaleWidth(float w);
  void setScaleHeight(float h);
  float ScaleWidth() const;
  float ScaleHeight() const;
  /// The window's outer size, frame, title and menu bar included, in twips
  /// (12 twips a pixel, the design's own ratio).
  float Width() const;
  float Height() const;
  /// Pixels of the drawing area per logical unit.
  double pixelsPerUnitX() const;
  double pixelsPerUnitY() const;
  /// Pixels per logical unit of the window at the largest size it takes,
  /// the size its drawing is kept at, whatever size it has now.
  double fullSizePixelsPerUnitX() const;
  double fullSizePixelsPerUnitY() const;
  /// A design place in twips as logical units of an 800 x 600 form.
  float twipsToUnitsX(float twips) const;
  float twipsToUnitsY(float twips) const;

  // ---- the drawing surface (logical units; colours &HBBGGRR)
  Colour BackColor() const { return backColor_; }
  void setBackColor(Colour c);  ///< also clears the surface to it
  void setForeColor(Colour c) { foreColor_ = c; }
  void setFont(const QString& family, double points, bool bold = false);
  void Cls();
  void line(float x1, float y1, float x2, float y2, Colour c);
  void box(float x1, float y1, float x2, float y2, Colour c);        ///< outline
  void filledBox(float x1, float y1, float x2, float y2, Colour c);  ///< corners included
  void paintPicture(const QImage& picture, float left, float top, float width, float height);
  Colour Point(float x, float y) const;               ///< exactly the colour painted there
  void print(float x, float y, const QString& text);  ///< top-left of the text at (x, y)
  const QImage& surface() const {
    ensureSurface();
    return surface_;
  }
  bool surfaceBlank() const { return surfaceBlank_; }
  /// Whether the surface's pixels exist (tests): a drawing of lines and text
  /// alone has none until something reads them or shows them scaled.
  bool hasSurface() const { return !surface_.isNull(); }
  Colour blankColour() const { return blankColour_; }

  // ---- controls
  const std::vector<Control*>& Controls() const { return controls_; }
  QMenuBar* menuBar();
  /// A top-level menu of the menu bar; items are added to it.
  MenuItem& addMenu(MenuItem& menu);

  // ---- test helpers: press the mouse at logical coordinates
  void pressMouse(float x, float y, int button = 1);

  // ---- the widgets behind it (tests look at them)
  QWidget* canvasWidget() const;
  FormWindow* window() const { return window_; }

 private:
  // what the controls, the window's adapters and the handle call
  friend class Control;
  friend class Canvas;
  friend class FormWindow;
  template <class T>
  friend class FormHandle;
  void registerControl(Control* c);
  void unregisterControl(Control* c);
  void layoutControls();
  void onCanvasResized();
  void onMousePressed(double px, double py, int button, int shift);
  void onCloseRequested(bool& accept);
  void onWindowActivated();
  void onPainted();
  /// Paints the drawing's waiting strokes, and the blank ground, straight onto
  /// the window, exactly as they would show from a surface; false when it
  /// takes a surface (nothing waits, or the window shows the surface scaled).
  bool paintWithoutSurface(QPainter& p) const;
  void setOnDestroyed(std::function<void()> fn) { onDestroyed_ = std::move(fn); }

  // A line; a box, outlined or filled, or a picture scaled into it, between
  // the corners (x1, y1) and (x2, y2); or a line of text at its top left (x1, y1).
  struct Stroke {
    enum class Kind { line, box, filledBox, picture, text };
    float x1, y1, x2, y2;
    Colour colour;
    Kind kind = Kind::line;
    QString text;
    QFont font;
    QImage picture;
  };
  void ensureSurface() const;
  void addStroke(Stroke stroke);
  void drawStrokes(QPainter& p, QSize pixels, const std::vector<Stroke>& strokes) const;
  QRect strokesBounds(QSize pixels) const;
  QSize canvasPixels() const;
  QSize outerPixels() const;
  QRect designRect(const QRect& avail) const;
  QSize largestCanvasPixels() const;
  QSize drawingPixels() const;
  void layoutWhileHidden();
  double surfaceX(float x) const;
  double surfaceY(float y) const;
  QRect pixelRect(QSize pixels, float x1, float y1, float x2, float y2) const;
  void touched();
  void raiseActivation();
  std::shared_ptr<int> aliveToken();

  FormWindow* window_ = nullptr;
  Canvas* canvas_ = nullptr;
  // A drawing keeps one surface from the clear that begins it to the next,
  // at the largest client area the window can take, whatever the window does
  // meanwhile: an erase covers exactly what was drawn, and a window grown
  // back shows the drawing as crisp as it was made. Made when first needed:
  // a window resized several times before anything is drawn (load, maximise,
  // show) makes one surface, a form loaded hidden makes none until it is
  // drawn on or shown, and one whose drawings read no pixel (the start screen
  // before the first hand) none at all.
  mutable QImage surface_;
  bool surfaceBlank_ = true;  // nothing on it but the colour of the last Cls
  // What is drawn on a blank surface waits here, in logical units, until the
  // pixels are needed (boxes and pictures only while there is no surface): a
  // wipe's lines are all covered by the clear that ends it before anything
  // can show them, a window wiped just before it is unloaded never makes a
  // surface, and a title or the first start screen over a plain ground is
  // shown without one. The surface is then blank and these strokes are all
  // that is drawn on it.
  mutable std::vector<Stroke> pending_;
  // the client area last seen maximised, and the screen area it was seen on
  QSize maximisedPixels_;
  QSize maximisedOn_;
  Colour blankColour_ = 0x8000000F;
  std::shared_ptr<int> alive_;
  Colour backColor_ = 0x8000000F;
  Colour foreColor_ = 0;
  QString fontFamily_ = QStringLiteral("DejaVu Sans");
  double fontPoints_ = 9.6;
  bool fontBold_ = false;
  float scaleW_ = 0, scaleH_ = 0;  // 0: pixels
  float designW_, designH_;        // client area at design, pixels
  std::vector<Control*> controls_;
  bool framePainted_ = false;
  std::vector<std::function<void()>> afterFirstFrame_;
  bool unloaded_ = false;
  bool closing_ = false;
  std::function<void()> onDestroyed_;
};

/// The form the program last activated.
Form* activeForm();

/// A form reached by name: the first reference loads it (Form_Load runs,
/// the window is not shown); unloading it lets the next reference load a
/// fresh one from its design.
class FormHandleBase {
 public:
  virtual ~FormHandleBase() = default;
  virtual Form& form() = 0;
  virtual bool isLoaded() const = 0;
};

template <class T>
class FormHandle : public FormHandleBase {
 public:
  T& operator()() {
    if (!current_) {
      current_ = new T();
      current_->setOnDestroyed([this, f = current_] {
        if (current_ == f) current_ = nullptr;
      });
      current_->Form_Load();
    }
    return *current_;
  }
  Form& form() override { return (*this)(); }
  bool isLoaded() const override { return current_ != nullptr; }
  T* peek() const { return current_; }

 private:
  T* current_ = nullptr;
};

}  // namespace platform
