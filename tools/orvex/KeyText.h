#pragma once
// Labels for the keys of `orvex ipf --key`: text drawn into an RGB picture
// with FreeType, in the system's sans-serif font as fontconfig finds it
// (DejaVu Sans on Debian). Without a font the labels are left out and
// problem() says why.

#include <memory>
#include <string>
#include <vector>

namespace orvex
{
// An RGB picture, rows top to bottom.
struct Picture
{
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;

  Picture() = default;
  Picture(int w, int h, unsigned char fill)
  : width(w)
  , height(h)
  , rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, fill)
  {
  }
  // Copies a w x h RGB block with its top left corner at (x, y), clipped.
  void paste(const unsigned char* block, int w, int h, int x, int y);
};

class KeyText
{
public:
  // A font for text of the given pixel size.
  explicit KeyText(int pixelSize);
  ~KeyText();
  KeyText(const KeyText&) = delete;
  KeyText& operator=(const KeyText&) = delete;

  bool ok() const;
  const std::string& problem() const { return m_Problem; }

  // Width of a text in pixels, and the height of a line.
  int width(const std::string& text) const;
  int lineHeight() const;
  // Draws text in black with its top left corner at (x, y) (clipped).
  void draw(Picture& picture, int x, int y, const std::string& text) const;

private:
  struct Font;
  std::unique_ptr<Font> m_Font;
  std::string m_Problem;
};
} // namespace orvex
