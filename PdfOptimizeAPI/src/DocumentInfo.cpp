// Info entries as PDF text strings, kept in step with the catalog's XMP packet.
#include "DocumentInfo.h"

#include "Xmp.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QUtil.hh>

#include <optional>

namespace pdfopt {
namespace {

struct Mirror {
  const char* infoKey;
  XmpProperty property;
  bool isDate;
};

const Mirror kMirrors[] = {
    {"Author", {xmp::kDc, "dc", "creator", XmpProperty::Seq}, false},
    {"Title", {xmp::kDc, "dc", "title", XmpProperty::Alt}, false},
    {"Subject", {xmp::kDc, "dc", "description", XmpProperty::Alt}, false},
    {"Keywords", {xmp::kPdf, "pdf", "Keywords", XmpProperty::Simple}, false},
    {"Creator", {xmp::kXmp, "xmp", "CreatorTool", XmpProperty::Simple}, false},
    {"Producer", {xmp::kPdf, "pdf", "Producer", XmpProperty::Simple}, false},
    {"CreationDate", {xmp::kXmp, "xmp", "CreateDate", XmpProperty::Simple}, true},
    {"ModDate", {xmp::kXmp, "xmp", "ModifyDate", XmpProperty::Simple}, true},
};

QPDFObjectHandle metadataStream(QPDF& pdf) {
  auto metadata = pdf.getRoot().getKey("/Metadata");
  return metadata.isStream() ? metadata : QPDFObjectHandle();
}

// The packet as UTF-8 text, or nothing when it is not plain UTF-8 (UTF-16 packets are left as
// they are).
std::optional<std::string> readPacket(QPDFObjectHandle stream) {
  std::string data;
  try {
    auto buffer = stream.getStreamData(qpdf_dl_generalized);
    data.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (std::exception&) {
    return std::nullopt;
  }
  // UTF-16 and UTF-32 packets start with a byte order mark or have a zero byte beside the first
  // '<'. A zero byte elsewhere (some writers put one in the xpacket begin attribute) is kept.
  if (data.size() >= 2 && (data.compare(0, 2, "\xfe\xff") == 0 || data.compare(0, 2, "\xff\xfe") == 0 ||
                           data[0] == '\0' || data[1] == '\0'))
    return std::nullopt;
  return data;
}

}  // namespace

std::string infoText(QPDF& pdf, const std::string& key) {
  auto info = pdf.getTrailer().getKey("/Info");
  if (!info.isDictionary()) return {};
  auto value = info.getKey("/" + key);
  return value.isString() ? value.getUTF8Value() : std::string();
}

void setInfoText(QPDF& pdf, const std::string& key, const std::string& utf8) {
  auto trailer = pdf.getTrailer();
  auto info = trailer.getKey("/Info");
  if (!info.isDictionary()) {
    info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    trailer.replaceKey("/Info", info);
  }
  // An empty date is no date: the entry goes rather than hold text no reader can parse.
  if (utf8.empty() && (key == "CreationDate" || key == "ModDate"))
    info.removeKey("/" + key);
  else
    info.replaceKey("/" + key, QPDFObjectHandle::newUnicodeString(utf8));
}

void syncXmpWithInfo(QPDF& pdf, const std::map<std::string, std::string>& entries) {
  QPDFObjectHandle stream = metadataStream(pdf);
  if (!stream.isInitialized()) return;
  auto packet = readPacket(stream);
  if (!packet) return;
  std::string xml = *packet;
  bool changed = false;
  for (const Mirror& mirror : kMirrors) {
    auto entry = entries.find(mirror.infoKey);
    if (entry == entries.end()) continue;
    std::optional<std::string> value;
    if (!entry->second.empty()) {
      value = entry->second;
      if (mirror.isDate) {
        QUtil::QPDFTime time(0, 0, 0, 0, 0, 0, 0);
        if (QUtil::pdf_time_to_qpdf_time(entry->second, &time))
          value = QUtil::qpdf_time_to_iso8601(time);
        else
          value.reset();  // not a date XMP can hold: the property goes rather than disagree
      }
    }
    changed |= setXmpProperty(xml, mirror.property, value);
    // The metadata changes with the document; where a packet records when, that follows.
    if (mirror.isDate && std::string(mirror.infoKey) == "ModDate" && value &&
        xmpPropertyText(xml, xmp::kXmp, "MetadataDate"))
      changed |= setXmpProperty(xml, {xmp::kXmp, "xmp", "MetadataDate", XmpProperty::Simple}, value);
  }
  // Written unfiltered; the structure passes compress it unless the document claims PDF/A.
  if (changed && xml != *packet)
    stream.replaceStreamData(xml, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
}

bool claimsPdfA1(QPDF& pdf) {
  QPDFObjectHandle stream = metadataStream(pdf);
  if (!stream.isInitialized()) return false;
  auto packet = readPacket(stream);
  if (!packet) return false;
  auto part = xmpPropertyText(*packet, xmp::kPdfaId, "part");
  if (!part) return false;
  size_t b = part->find_first_not_of(" \t\r\n"), e = part->find_last_not_of(" \t\r\n");
  return b != std::string::npos && part->substr(b, e - b + 1) == "1";
}

bool claimsPdfA(QPDF& pdf) {
  auto intents = pdf.getRoot().getKey("/OutputIntents");
  if (intents.isArray())
    for (auto& intent : intents.getArrayAsVector())
      if (intent.isDictionary() && intent.getKey("/S").isNameAndEquals("/GTS_PDFA1")) return true;
  QPDFObjectHandle stream = metadataStream(pdf);
  if (!stream.isInitialized()) return false;
  if (auto packet = readPacket(stream)) return xmpPropertyText(*packet, xmp::kPdfaId, "part").has_value();
  // A packet in UTF-16 or UTF-32 is searched for the namespace in any of those byte orders; a
  // packet that cannot be read at all is taken as a claim, so its stream stays as it is.
  std::string data;
  try {
    auto buffer = stream.getStreamData(qpdf_dl_generalized);
    data.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (std::exception&) {
    return true;
  }
  std::string ascii;
  for (char c : data)
    if (c != '\0') ascii += c;
  return ascii.find(xmp::kPdfaId) != std::string::npos;
}

}  // namespace pdfopt
