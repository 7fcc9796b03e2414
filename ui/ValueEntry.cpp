/*
 * Runs one text field over a control: openField records the offered text and marks the entry open,
 * and typed, lost or dismiss ends it. The open flag lets one field give at most one answer.
 */
#include "ui/ValueEntry.h"

#include <cstring>

#include "ui/Palette.h"

namespace orvane::ui {

std::optional<std::string> ValueEntry::typed(const std::string& answer) {
  if (!open) return std::nullopt;
  open = false;
  size_t end = answer.size();
  // The C locale's white space, whatever locale the host has set.
  while (end > 0 && std::strchr(" \t\n\v\f\r", answer[end - 1]) && answer[end - 1] != '\0') --end;
  return answer.substr(0, end);
}

std::optional<double> ValueEntry::value(const std::string& answer, text::Unit unit, double lowest,
                                        double highest) {
  const std::optional<std::string> t = typed(answer);
  // Text left as it was offered counts as no edit, so a rounded display does not overwrite the
  // finer value behind it.
  if (!t || *t == text) return std::nullopt;
  double v = 0.0;
  if (!text::parseValue(t->c_str(), unit, lowest, highest, v)) return std::nullopt;
  return v;
}

void ValueEntry::openField(iplug::igraphics::IControl& owner, float size, const char* font,
                           const iplug::igraphics::IRECT& rect, const std::string& offered,
                           iplug::igraphics::EPressElsewhere pressElsewhere) {
  using namespace iplug::igraphics;
  text = offered;
  // Set even when there is no graphics object; lost() then finds no field and clears it.
  open = true;
  IGraphics* g = owner.GetUI();
  if (!g) return;
  const IText style(size, kBrightTextColour, font, EAlign::Center, EVAlign::Middle, 0.f,
                    kEntryColour, kBrightTextColour);
  g->CreateTextEntry(owner, style, rect, offered.c_str(), 0, pressElsewhere);
}

bool ValueEntry::lost(const iplug::igraphics::IControl& owner) {
  if (!open) return false;
  const iplug::igraphics::IGraphics* g = owner.GetUI();
  if (g && g->GetTextEntryControl() == &owner) return false;
  open = false;
  return true;
}

void ValueEntry::dismiss(iplug::igraphics::IControl& owner) {
  iplug::igraphics::IGraphics* g = owner.GetUI();
  // Another control may have opened its own field since, and that one must stay.
  if (g && g->GetTextEntryControl() == &owner) g->DismissTextEntry();
  open = false;
}

}  // namespace orvane::ui
