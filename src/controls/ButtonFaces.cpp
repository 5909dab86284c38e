/*
 * Paints the looks of a button straight into the surface's pixel memory. Each public function
 * wraps the surface in a Pixels, whose writes are clipped in run; only whole-surface fills bypass
 * it. Layers overwrite one another, so order matters: a face fills the entire surface first, a
 * highlight goes over the normal face, and DrawFrame comes last. The disabled face brings its own
 * border and is used without the frame.
 */
#include "controls/ButtonFaces.h"

#include <algorithm>

namespace trelin::controls {
namespace {

// Direct writes into the surface, so every colour lands exactly as given.
class Pixels {
public:
    explicit Pixels(QImage& image) : m_image(image) {}

    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }

    void fill(QRgb colour) { m_image.fill(colour); }

    // Row y, columns x1 to x2, both ends included.
    void run(int y, int x1, int x2, QRgb colour) {
        if (y < 0 || y >= height()) {
            return;
        }
        // After clipping, a run wholly off the surface, or one with x1 beyond x2 on a narrow
        // button, is empty and writes nothing.
        x1 = std::max(x1, 0);
        x2 = std::min(x2, width() - 1);
        // The cast needs four bytes per pixel, as Format_RGB32 has. The non-const scanLine also
        // detaches shared image data, so copies stay unchanged.
        auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        for (int x = x1; x <= x2; ++x) {
            line[x] = colour;
        }
    }

    void pixel(int x, int y, QRgb colour) { run(y, x, x, colour); }

    // Rows y1 to y2 and columns x1 to x2, all ends included.
    void block(int x1, int y1, int x2, int y2, QRgb colour) {
        for (int y = y1; y <= y2; ++y) {
            run(y, x1, x2, colour);
        }
    }

    // A stroke `pen` pixels wide from (x1, y) to (x2, y); the end point is not drawn.
    void horizontalStroke(int y, int x1, int x2, int pen, QRgb colour) {
        // `pen` must be even: 4 at y = 3 gives rows 1 to 4, but 1 would give an empty range.
        block(x1, y - pen / 2, x2 - 1, y + pen / 2 - 1, colour);
    }

    // A stroke `pen` pixels wide from (x, y1) to (x, y2); the end point is not drawn.
    void verticalStroke(int x, int y1, int y2, int pen, QRgb colour) {
        block(x - pen / 2, y1, x + pen / 2 - 1, y2 - 1, colour);
    }

    void border(QRgb colour) {
        const int w = width();
        const int h = height();
        run(0, 0, w - 1, colour);
        run(h - 1, 0, w - 1, colour);
        block(0, 0, 0, h - 1, colour);
        block(w - 1, 0, w - 1, h - 1, colour);
    }

private:
    QImage& m_image;
};

struct Point {
    int x;
    int y;
};

template <std::size_t N> void setPixels(Pixels& pixels, const Point (&points)[N], QRgb colour) {
    for (const Point& point : points) {
        pixels.pixel(point.x, point.y, colour);
    }
}

} // namespace

void DrawNormalFace(QImage& surface, QRgb background) {
    Pixels pixels(surface);
    const int w = pixels.width();
    const int h = pixels.height();
    pixels.fill(background);
    for (int y = 3; y <= h - 3; ++y) {
        // One step darker per row down to row 27, where the cap holds (231, 231, 229) for the rest
        // of a tall button.
        const int m = std::min(y - 3, 24);
        pixels.run(y, 0, w - 2, qRgb(255 - m, 255 - m, 253 - m));
    }
    // Must follow the loop: at height 21 the gradient reaches row 18, and these repaint rows 17 to
    // 19.
    pixels.run(h - 2, 0, w - 2, qRgb(214, 208, 197));
    pixels.run(h - 3, 0, w - 2, qRgb(226, 223, 214));
    pixels.run(h - 4, 0, w - 2, qRgb(236, 235, 230));
}

void DrawPressedFace(QImage& surface, QRgb background) {
    Pixels pixels(surface);
    const int w = pixels.width();
    const int h = pixels.height();
    pixels.fill(background);
    // At height 21 the centres are 3, 7, 11, 15 and 19. The last band covers rows 17 to 20, so the
    // edge rows below are drawn afterwards.
    for (int y = 3, band = 0; y <= h - 2; y += 4, ++band) {
        const int m = std::min(band, 14);
        pixels.horizontalStroke(y, 0, w - 1, 4, qRgb(239 - m, 238 - m, 231 - m));
    }
    pixels.run(1, 0, w - 2, qRgb(209, 204, 192));
    pixels.run(2, 0, w - 2, qRgb(220, 216, 207));
    pixels.run(h - 3, 0, w - 2, qRgb(234, 233, 227));
    pixels.run(h - 2, 0, w - 2, qRgb(242, 241, 238));
}

void DrawDisabledFace(QImage& surface) {
    Pixels pixels(surface);
    const int w = pixels.width();
    const int h = pixels.height();
    pixels.fill(qRgb(245, 244, 234)); // covers the whole surface, background included
    pixels.border(qRgb(201, 199, 186));
    // Eight of these twelve lie on the border just drawn and must replace it; the four corner
    // pixels keep the border colour, and the button's mask cuts them off.
    const Point dark[] = {{0, 1},     {1, 1},         {1, 0},         {w - 2, 0},
                          {w - 2, 1}, {w - 1, 1},     {0, h - 2},     {1, h - 2},
                          {1, h - 1}, {w - 1, h - 2}, {w - 2, h - 2}, {w - 2, h - 1}};
    const Point light[] = {{1, 2},     {2, 1},     {w - 3, 1},     {w - 2, 2},
                           {1, h - 3}, {2, h - 2}, {w - 2, h - 3}, {w - 3, h - 2}};
    setPixels(pixels, dark, qRgb(216, 213, 199));
    setPixels(pixels, light, qRgb(234, 233, 222));
}

void DrawFrame(QImage& surface) {
    Pixels pixels(surface);
    const int w = pixels.width();
    const int h = pixels.height();
    pixels.border(qRgb(0, 60, 116));
    const Point outer[] = {{0, 1},     {1, 0},     {w - 2, 0},     {w - 1, 1},
                           {0, h - 2}, {1, h - 1}, {w - 1, h - 2}, {w - 2, h - 1}};
    const Point inner[] = {{1, 1}, {w - 2, 1}, {1, h - 2}, {w - 2, h - 2}};
    setPixels(pixels, outer, qRgb(122, 149, 168));
    setPixels(pixels, inner, qRgb(37, 87, 131));
}

void DrawFocusHighlight(QImage& surface) {
    Pixels pixels(surface);
    const int w = pixels.width();
    const int h = pixels.height();
    const auto side = [](int m) { return qRgb(186 - 4 * m, 211 - 3 * m, 246 - m); };
    pixels.run(1, 2, w - 3, qRgb(206, 231, 251));
    pixels.run(2, 1, w - 2, qRgb(188, 212, 246));
    for (int y = 3; y <= h - 4; ++y) {
        const QRgb colour = side(std::min(y - 3, 19));
        pixels.verticalStroke(2, y, y + 1, 2, colour);
        pixels.verticalStroke(w - 2, y, y + 1, 2, colour);
    }
    // The loop paints h - 6 rows, so row h - 3 takes the next step: at height 21 that is step 15,
    // (126, 166, 231).
    const int sideRows = std::max(0, h - 6);
    pixels.run(h - 3, 1, w - 3, side(std::min(sideRows, 19)));
    pixels.pixel(2, h - 2, qRgb(77, 125, 193));
    pixels.run(h - 2, 3, w - 4, qRgb(97, 125, 229));
    pixels.pixel(w - 3, h - 2, qRgb(77, 125, 193));
}

void DrawHoverHighlight(QImage& surface) {
    Pixels pixels(surface);
    const int w = pixels.width();
    const int h = pixels.height();
    // Callers cap m at 16, which leaves blue at 42; 23 would give -7, which qRgb wraps to 249.
    const auto outer = [](int m) { return qRgb(254 - m, 223 - 3 * m, 154 - 7 * m); };
    const auto inner = [](int m) { return qRgb(252 - m, 210 - 4 * m, 121 - 8 * m); };
    pixels.run(1, 2, w - 3, qRgb(255, 240, 207));
    pixels.run(2, 1, w - 2, qRgb(253, 216, 137));
    for (int y = 2; y <= h - 3; ++y) {
        const QRgb colour = outer(std::min(y - 2, 16));
        pixels.pixel(1, y, colour);
        pixels.pixel(w - 2, y, colour);
    }
    for (int y = 3; y <= h - 3; ++y) {
        const QRgb colour = inner(std::min(y - 3, 9));
        pixels.pixel(2, y, colour);
        pixels.pixel(w - 3, y, colour);
    }
    // Again the step after the loop's last: at height 12 the loop ends on step 6 and this run,
    // drawn over its right end, takes 7.
    const int innerRows = std::max(0, h - 5);
    pixels.run(h - 3, 3, w - 2, inner(std::min(innerRows, 9)));
    pixels.run(h - 2, 2, w - 3, qRgb(229, 151, 0));
}

} // namespace trelin::controls
