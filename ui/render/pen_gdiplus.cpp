#include "ui/render/pen_gdiplus.h"

#include <cairo.h>

#include <cmath>
#include <vector>

namespace ui {

void SetSourceArgb(cairo_t* cr, ARGB color) {
  cairo_set_source_rgba(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                        (color & 0xFF) / 255.0, (color >> 24) / 255.0);
}

Pen_GdiPlus::Pen_GdiPlus(ARGB color, int width) : color_(color), width_(static_cast<float>(width)) {}

std::unique_ptr<IPen> Pen_GdiPlus::Clone() { return std::make_unique<Pen_GdiPlus>(*this); }

namespace {

constexpr int kCapFlat = 0;
constexpr int kCapSquare = 1;
constexpr int kCapRound = 2;
constexpr int kCapTriangle = 3;

struct Vec {
  double x = 0;
  double y = 0;
};

// Adds the outline of a cap at |end| of a line leaving in |out| (a unit
// vector pointing away from the line) to the current path.
void AddCapShape(cairo_t* cr, int cap, Vec end, Vec out, double half) {
  const Vec n{-out.y, out.x};
  switch (cap) {
    case kCapSquare:
      cairo_move_to(cr, end.x + n.x * half, end.y + n.y * half);
      cairo_line_to(cr, end.x + (n.x + out.x) * half, end.y + (n.y + out.y) * half);
      cairo_line_to(cr, end.x + (out.x - n.x) * half, end.y + (out.y - n.y) * half);
      cairo_line_to(cr, end.x - n.x * half, end.y - n.y * half);
      cairo_close_path(cr);
      break;
    case kCapRound:
      cairo_new_sub_path(cr);
      cairo_arc(cr, end.x, end.y, half, 0, 2 * M_PI);
      cairo_close_path(cr);
      break;
    case kCapTriangle:
      cairo_move_to(cr, end.x + n.x * half, end.y + n.y * half);
      cairo_line_to(cr, end.x + out.x * half, end.y + out.y * half);
      cairo_line_to(cr, end.x - n.x * half, end.y - n.y * half);
      cairo_close_path(cr);
      break;
    default:
      break;
  }
}

// The unit vector from |from| to |to|; false when they coincide.
bool Direction(Vec from, Vec to, Vec* out) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  if (length < 1e-9) return false;
  *out = Vec{dx / length, dy / length};
  return true;
}

// One open figure of a flattened path: its points in order.
struct Figure {
  std::vector<Vec> points;
  bool closed = false;
};

std::vector<Figure> Figures(cairo_t* cr) {
  std::vector<Figure> figures;
  cairo_path_t* path = cairo_copy_path_flat(cr);
  if (path == nullptr) return figures;
  if (path->status == CAIRO_STATUS_SUCCESS) {
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
      const cairo_path_data_t& header = path->data[i];
      if (header.header.type == CAIRO_PATH_CLOSE_PATH) {
        if (!figures.empty()) figures.back().closed = true;
        continue;
      }
      const Vec point{path->data[i + 1].point.x, path->data[i + 1].point.y};
      if (header.header.type == CAIRO_PATH_MOVE_TO || figures.empty()) figures.push_back(Figure{});
      figures.back().points.push_back(point);
    }
  }
  cairo_path_destroy(path);
  return figures;
}

}  // namespace

void Pen_GdiPlus::ApplyTo(cairo_t* cr) const {
  SetSourceArgb(cr, color_);
  cairo_set_line_width(cr, width_);
  cairo_set_line_cap(cr, static_cast<cairo_line_cap_t>(CairoCapValue()));
  switch (line_join_) {
    case 1: cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL); break;
    case 2: cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); break;
    default: cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER); break;
  }
  // Dash lengths are multiples of the pen width, as GDI+ draws them.
  static const std::vector<double> kPatterns[] = {
      {}, {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
  const int style = dash_style_ >= 0 && dash_style_ <= 4 ? dash_style_ : 0;
  const double unit = width_ > 0 ? width_ : 1.0;
  std::vector<double> dashes;
  for (double d : kPatterns[style]) dashes.push_back(d * unit);
  cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
}

bool Pen_GdiPlus::NeedsOwnCaps() const {
  return dash_style_ != 0 || start_cap_ != end_cap_ || start_cap_ == kCapTriangle;
}

// cairo caps every end of every dash alike. A solid line whose two ends
// share a cap cairo draws; otherwise the strokes get the dash cap (flat for
// a solid line) and the line's own start and end caps are added as shapes.
int Pen_GdiPlus::CairoCapValue() const {
  const int cap = !NeedsOwnCaps() ? start_cap_ : dash_style_ != 0 ? dash_cap_ : kCapFlat;
  switch (cap) {
    case kCapSquare: return CAIRO_LINE_CAP_SQUARE;
    case kCapRound: return CAIRO_LINE_CAP_ROUND;
    default: return CAIRO_LINE_CAP_BUTT;
  }
}

void Pen_GdiPlus::Stroke(cairo_t* cr) const {
  ApplyTo(cr);
  if (!NeedsOwnCaps() || (start_cap_ == kCapFlat && end_cap_ == kCapFlat)) {
    cairo_stroke(cr);
    return;
  }
  const std::vector<Figure> figures = Figures(cr);
  cairo_stroke(cr);
  const double half = width_ / 2;
  for (const Figure& figure : figures) {
    const std::vector<Vec>& p = figure.points;
    if (figure.closed || p.size() < 2) continue;
    Vec out;
    // The start: the first point, leaving away from the next distinct one.
    for (size_t i = 1; i < p.size(); ++i) {
      if (Direction(p[i], p[0], &out)) {
        AddCapShape(cr, start_cap_, p[0], out, half);
        break;
      }
    }
    for (size_t i = p.size() - 1; i-- > 0;) {
      if (Direction(p[i], p.back(), &out)) {
        AddCapShape(cr, end_cap_, p.back(), out, half);
        break;
      }
    }
  }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
}

}  // namespace ui
