/*
 * Draws labels in black into an RGB byte picture and copies finished RGB blocks into it.
 * Construction asks fontconfig for a font file, opens it with FreeType and sets m_Font as the last
 * step; a failure leaves m_Font null and a reason in m_Problem, after which measuring yields 0 and
 * drawing does nothing. width() and draw() load glyphs into the slot of one shared face, so these
 * const methods change FreeType state and must not run concurrently on one object.
 */
#include "tools/orvex/KeyText.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace orvex
{
// Pixels take three bytes and rows follow without padding, so column 2 of row 1 in a block 10 wide
// starts at byte 3 * (1 * 10 + 2) = 36.
void Picture::paste(const unsigned char* block, int w, int h, int x, int y)
{
  for(int row = 0; row < h; ++row)
  {
    const int ty = y + row;
    if(ty < 0 || ty >= height)
    {
      continue;
    }
    for(int col = 0; col < w; ++col)
    {
      const int tx = x + col;
      if(tx < 0 || tx >= width)
      {
        continue;
      }
      const unsigned char* from = block + 3 * (static_cast<size_t>(row) * w + col);
      unsigned char* to = &rgb[3 * (static_cast<size_t>(ty) * width + tx)];
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }
}

struct KeyText::Font
{
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  int ascent = 0;
  int height = 0;

  // The face goes first: FT_Done_FreeType() also destroys the faces of the library, so the reverse
  // order would release the face twice.
  ~Font()
  {
    if(face)
    {
      FT_Done_Face(face);
    }
    if(library)
    {
      FT_Done_FreeType(library);
    }
  }
};

namespace
{
// The file of the sans-serif font that fontconfig matches, or empty.
std::string SansSerifFile()
{
  std::string path;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if(!config)
  {
    return path;
  }
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:style=Book"));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  if(match)
  {
    FcChar8* file = nullptr;
    if(FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
    {
      // The string belongs to match, so it is copied before that pattern is destroyed.
      path = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return path;
}
} // namespace

KeyText::KeyText(int pixelSize)
{
  const std::string file = SansSerifFile();
  if(file.empty())
  {
    m_Problem = "no font found (fontconfig matched no sans-serif font)";
    return;
  }
  // Held locally until complete, so an early return releases what was opened and ok() stays false.
  auto font = std::make_unique<Font>();
  if(FT_Init_FreeType(&font->library) != 0)
  {
    m_Problem = "FreeType could not be started";
    return;
  }
  if(FT_New_Face(font->library, file.c_str(), 0, &font->face) != 0 ||
     FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
  {
    m_Problem = "cannot load the font " + file;
    return;
  }
  // These metrics are in 1/64 pixel: 1216 >> 6 is 19 pixels.
  font->ascent = static_cast<int>(font->face->size->metrics.ascender >> 6);
  font->height = static_cast<int>(font->face->size->metrics.height >> 6);
  m_Font = std::move(font);
}

// Defined here because unique_ptr needs the complete Font to delete it, and the header just
// declares that type.
KeyText::~KeyText() = default;

bool KeyText::ok() const
{
  return m_Font != nullptr;
}

int KeyText::lineHeight() const
{
  return m_Font ? m_Font->height : 0;
}

int KeyText::width(const std::string& text) const
{
  if(!m_Font)
  {
    return 0;
  }
  long advance = 0;
  for(unsigned char c : text)
  {
    // Adds the same truncated advance as draw() and likewise passes over a glyph that fails to
    // load, so the sum matches the pen movement there.
    if(FT_Load_Char(m_Font->face, c, FT_LOAD_DEFAULT) == 0)
    {
      advance += m_Font->face->glyph->advance.x >> 6;
    }
  }
  return static_cast<int>(advance);
}

void KeyText::draw(Picture& picture, int x, int y, const std::string& text) const
{
  if(!m_Font)
  {
    return;
  }
  FT_Face face = m_Font->face;
  int penX = x;
  const int baseline = y + m_Font->ascent;
  for(unsigned char c : text)
  {
    if(FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
    {
      continue;
    }
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    for(unsigned int row = 0; row < bitmap.rows; ++row)
    {
      // bitmap_top counts upward from the baseline: with baseline 29 and bitmap_top 14 the first
      // glyph row lands on 15.
      const int py = baseline - glyph->bitmap_top + static_cast<int>(row);
      if(py < 0 || py >= picture.height)
      {
        continue;
      }
      for(unsigned int col = 0; col < bitmap.width; ++col)
      {
        const int px = penX + glyph->bitmap_left + static_cast<int>(col);
        if(px < 0 || px >= picture.width)
        {
          continue;
        }
        // Coverage blends the background toward black.
        const int coverage = bitmap.buffer[row * static_cast<unsigned int>(bitmap.pitch) + col];
        unsigned char* p = &picture.rgb[3 * (static_cast<size_t>(py) * picture.width + px)];
        for(int k = 0; k < 3; ++k)
        {
          // Coverage 255 gives 0 and coverage 0 keeps the byte; 200 at coverage 128 becomes 200 *
          // 127 / 255 = 99.
          p[k] = static_cast<unsigned char>(p[k] * (255 - coverage) / 255);
        }
      }
    }
    penX += static_cast<int>(glyph->advance.x >> 6);
  }
}
} // namespace orvex
