// harfbuzz subsetting with glyph ids kept.
#include "fonts/FontSubsetter.h"

#include <hb-subset.h>

#include <memory>

namespace pdfopt {

namespace {

// Tables a PDF reader never consults beyond those of every TrueType program: other layout
// and kerning tables.
constexpr const char* kDroppedLayoutTables[] = {"BASE", "MATH", "morx", "mort", "kerx", "feat"};

// Owns the harfbuzz input so that every return path releases it. Creation can fail and leave null,
// which the user must test.
struct SubsetInput {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  ~SubsetInput() {
    if (input) hb_subset_input_destroy(input);
  }
};

std::string blobBytes(hb_blob_t* blob) {
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  return std::string(data ? data : "", length);
}

}  // namespace

// Fills harfbuzz's sets for glyphs, characters and tables, runs the subsetter, then takes the
// result out in the program's stored format.
std::optional<std::string> subsetProgram(const FontProgram& program, const std::set<uint32_t>& glyphs,
                                         CmapUse cmapUse) {
  SubsetInput in;
  if (!in.input) return std::nullopt;
  hb_set_t* glyphSet = hb_subset_input_glyph_set(in.input);
  // .notdef is kept even when unused, as glyph 0 must exist in a font.
  hb_set_add(glyphSet, 0);
  for (uint32_t g : glyphs) hb_set_add(glyphSet, g);
  hb_set_t* unicodes = hb_subset_input_unicode_set(in.input);
  // Stays empty unless the cmap is being cut. Characters added here also pull in their glyphs, so
  // only those mapping to kept glyphs are added.
  hb_set_clear(unicodes);
  if (cmapUse == CmapUse::Cut)
    for (uint32_t u : program.unicodesOf(glyphs)) hb_set_add(unicodes, u);
  hb_set_t* dropped = hb_subset_input_set(in.input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char* tag : kReaderUnusedTables) hb_set_add(dropped, hb_tag_from_string(tag, 4));
  for (const char* tag : kDroppedLayoutTables) hb_set_add(dropped, hb_tag_from_string(tag, 4));
  // Retained ids leave gaps where glyphs were removed, so codes and CIDs that select a glyph by
  // number remain valid.
  unsigned flags = HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NOTDEF_OUTLINE;
  if (cmapUse == CmapUse::Selects) {
    // These tables are passed through uncut, so lookups by code or name find what they found
    // before.
    hb_set_t* whole = hb_subset_input_set(in.input, HB_SUBSET_SETS_NO_SUBSET_TABLE_TAG);
    hb_set_add(whole, HB_TAG('c', 'm', 'a', 'p'));
    hb_set_add(whole, HB_TAG('p', 'o', 's', 't'));
  }
  if (cmapUse != CmapUse::Unused) flags |= HB_SUBSET_FLAGS_GLYPH_NAMES;
  hb_subset_input_set_flags(in.input, flags);
  std::unique_ptr<hb_face_t, decltype(&hb_face_destroy)> result(hb_subset_or_fail(program.face(), in.input),
                                                                hb_face_destroy);
  if (!result) return std::nullopt;
  std::string bytes;
  if (program.format() == ProgramFormat::Type1C || program.format() == ProgramFormat::CidFontType0C) {
    // The face came from a wrapped CFF, so only its CFF table goes back into the PDF.
    bytes = sfntTable(result.get(), "CFF ");
  } else {
    hb_blob_t* blob = hb_face_reference_blob(result.get());
    bytes = blobBytes(blob);
    hb_blob_destroy(blob);
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

// Copies the table unchanged, without subsetting; programs of other formats or with glyf outlines
// give nullopt.
std::optional<std::string> bareCff(const FontProgram& program) {
  if (program.format() != ProgramFormat::OpenType || !program.cff()) return std::nullopt;
  std::string bytes = sfntTable(program.face(), "CFF ");
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

}  // namespace pdfopt
