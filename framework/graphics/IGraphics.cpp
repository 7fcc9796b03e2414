// Controls, the frame step, input dispatch, the text entry and the system calls of the
// graphics object. Drawing is in IGraphicsNanoVG.cpp.

#include "framework/graphics/IGraphics.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "framework/graphics/ICornerResizerControl.h"
#include "framework/graphics/IGEditorDelegate.h"

extern char** environ;

namespace iplug {
namespace igraphics {

namespace {

int clampSize(int v, int lo, int hi) { return std::min(std::max(v, lo), hi); }

// Byte length of the UTF-8 sequence starting with lead byte c (1 for a stray byte).
size_t utf8Length(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

size_t nextChar(const std::string& s, size_t pos) {
  if (pos >= s.size()) return s.size();
  return std::min(s.size(), pos + utf8Length(static_cast<unsigned char>(s[pos])));
}

size_t prevChar(const std::string& s, size_t pos) {
  if (pos == 0) return 0;
  size_t p = pos - 1;
  while (p > 0 && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
  return p;
}

// The pixels r covers at all, within bounds: the pixels a control clipped to r may paint.
IRECT pixelsOf(const IRECT& r, const IRECT& bounds) { return r.GetPixelBounds().Intersect(bounds); }

float areaOf(const IRECT& r) { return r.Empty() ? 0.f : r.W() * r.H(); }

// Beyond this many rectangles one box over all of them is cheaper to track than to draw apart.
constexpr size_t kMaxDamageRects = 16;

// Adds r to the damage. Two rectangles become their common box when that box is no larger
// than the two drawn apart; the grown box is tried against the others again.
void addDamage(std::vector<IRECT>& damage, IRECT r) {
  if (r.Empty()) return;
  for (size_t i = 0; i < damage.size();) {
    const IRECT u = damage[i].Union(r);
    if (areaOf(u) <= areaOf(damage[i]) + areaOf(r)) {
      r = u;
      damage.erase(damage.begin() + long(i));
      i = 0;
    } else {
      ++i;
    }
  }
  damage.push_back(r);
  if (damage.size() > kMaxDamageRects) {
    IRECT all = damage[0];
    for (const IRECT& d : damage) all = all.Union(d);
    damage.assign(1, all);
  }
}

// Past this many parts, or once they cover this share of the box around them, the box is
// repainted whole: the mask would cost more than it saves.
constexpr size_t kMaxParts = 512;
constexpr float kMaskedShare = 0.6f;

}  // namespace

// The parts gather in one box, drawn over once and masked to them; a whole rectangle that
// reaches into that box joins its parts, so what lies there is drawn once, not once per area.
std::vector<IGraphics::DamageArea> IGraphics::GroupDamage(std::vector<IRECT> damage,
                                                          std::vector<IRECT> parts) {
  DamageArea masked;
  if (!parts.empty()) {
    IRECT box = parts[0];
    for (const IRECT& p : parts) box = box.Union(p);
    for (size_t i = 0; i < damage.size();) {
      if (damage[i].Intersect(box).Empty()) {
        ++i;
        continue;
      }
      parts.push_back(damage[i]);
      box = box.Union(damage[i]);
      damage.erase(damage.begin() + long(i));
      i = 0;
    }
    float covered = 0.f;
    for (const IRECT& p : parts) covered += areaOf(p);
    if (parts.size() > kMaxParts || covered >= kMaskedShare * areaOf(box))
      addDamage(damage, box);
    else
      masked = DamageArea{box, std::move(parts)};
  }
  masked.apart = true;
  for (size_t i = 0; i < masked.parts.size() && masked.apart; ++i)
    for (size_t j = i + 1; j < masked.parts.size() && masked.apart; ++j)
      masked.apart = masked.parts[i].Intersect(masked.parts[j]).Empty();
  std::vector<DamageArea> areas;
  for (const IRECT& d : damage) areas.push_back(DamageArea{d, {}});
  if (!masked.parts.empty()) areas.push_back(std::move(masked));
  return areas;
}

IGraphics::IGraphics(IGEditorDelegate* delegate, int width, int height)
    : mDelegate(delegate),
      mWidth(clampSize(width, mWidthLo, mWidthHi)),
      mHeight(clampSize(height, mHeightLo, mHeightHi)),
      mDefaultWidth(mWidth),
      mDefaultHeight(mHeight) {}

IGraphics::~IGraphics() {
  // The back end has already closed the UI with its context current; this only catches a back
  // end that forgot, and then GPU objects are leaked rather than freed without a context.
  mVG = nullptr;
  CloseUI();
  ReapChildren();
}

// ---- Size ------------------------------------------------------------------------------------

void IGraphics::SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi) {
  mWidthLo = std::max(widthLo, 1);
  mWidthHi = std::max(widthHi, mWidthLo);
  mHeightLo = std::max(heightLo, 1);
  mHeightHi = std::max(heightHi, mHeightLo);
  mWidth = clampSize(mWidth, mWidthLo, mWidthHi);
  mHeight = clampSize(mHeight, mHeightLo, mHeightHi);
  PlaceCornerResizer();
}

void IGraphics::Resize(int width, int height, float, bool needsPlatformResize) {
  const int w = clampSize(width, mWidthLo, mWidthHi);
  const int h = clampSize(height, mHeightLo, mHeightHi);
  if (mInResize) {
    mWidth = w;
    mHeight = h;
    PlaceCornerResizer();
    return;
  }
  if (w == mWidth && h == mHeight) return;
  mInResize = true;
  const int oldWidth = mWidth, oldHeight = mHeight;
  mWidth = w;
  mHeight = h;
  DismissTextEntry();
  ApplySize();
  if (needsPlatformResize && mDelegate) {
    if (!mDelegate->EditorResize(w, h)) {
      // The host kept its window as it was: so does the editor.
      mWidth = oldWidth;
      mHeight = oldHeight;
    }
    // The host answered with a size of its own: lay out for that one.
    if (mWidth != w || mHeight != h) ApplySize();
  }
  mInResize = false;
}

void IGraphics::ApplySize() {
  PlaceCornerResizer();
  if (mLayoutOnResize && mLayoutFunc) mLayoutFunc(*this);
  SetAllControlsDirty();
}

void IGraphics::PlaceCornerResizer() {
  if (!mCornerResizer) return;
  mCornerResizer->SetTargetAndDrawRECTs(mCornerResizer->GripRect(mWidth, mHeight));
}

// ---- Controls --------------------------------------------------------------------------------

IControl* IGraphics::AttachControl(IControl* control, int tag, const char* group) {
  if (!control) return nullptr;
  control->mGraphics = this;
  control->mTag = tag;
  control->mGroup = group ? group : "";
  mControls.emplace_back(control);
  control->OnAttached();
  return control;
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode,
                                    bool layoutOnResize) {
  if (!control) return;
  if (mCapture == mCornerResizer.get() && mCapture) ReleaseMouseCapture();
  if (mMouseOver == mCornerResizer.get()) mMouseOver = nullptr;
  if (mLastPressControl == mCornerResizer.get()) mLastPressControl = nullptr;
  if (mLastPressOpened == mCornerResizer.get()) mLastPressOpened = nullptr;
  control->mGraphics = this;
  mCornerResizer.reset(control);
  mLayoutOnResize = layoutOnResize;
  PlaceCornerResizer();
  control->OnAttached();
}

IControl* IGraphics::GetControl(int idx) const {
  return idx >= 0 && idx < NControls() ? mControls[size_t(idx)].get() : nullptr;
}

IControl* IGraphics::GetControlWithTag(int tag) const {
  if (tag < 0) return nullptr;
  for (const auto& c : mControls) {
    if (c->mTag == tag) return c.get();
  }
  return nullptr;
}

void IGraphics::ForAllControlsFunc(const std::function<void(IControl*)>& func) {
  // By index: the function may attach controls.
  for (size_t i = 0; i < mControls.size(); ++i) func(mControls[i].get());
  if (mCornerResizer) func(mCornerResizer.get());
}

void IGraphics::SetControlValueFromDelegate(int paramIdx, double normalizedValue) {
  if (paramIdx < 0) return;
  for (const auto& c : mControls) {
    if (c->mParamIdx == paramIdx) c->SetValueFromDelegate(normalizedValue);
  }
}

void IGraphics::FollowBoundParameters() {
  if (!mDelegate) return;
  // By index: a control whose value changes may attach others when it redraws.
  for (size_t i = 0; i < mControls.size(); ++i) {
    IControl* c = mControls[i].get();
    double value = 0.0;
    if (c->mParamIdx < 0 || !mDelegate->GetParamNormalized(c->mParamIdx, value)) continue;
    if (std::isfinite(value) && value != c->mValue) c->SetValueFromDelegate(value);
  }
}

void IGraphics::SetAllControlsDirty() {
  ForAllControlsFunc([](IControl* c) { c->SetDirty(false); });
  // Also what no control covers.
  mDamageAll = true;
}

IEditorDelegate* IGraphics::GetEditorDelegate() const {
  return mDelegate ? mDelegate->GetEditorDelegate() : nullptr;
}

void IGraphics::EnableMouseOver(bool enable) {
  mMouseOverEnabled = enable;
  if (!enable) SetHover(nullptr);
}

// ---- Text entry ------------------------------------------------------------------------------

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                                const char* str, int valIdx, EPressElsewhere pressElsewhere) {
  DismissTextEntry();
  mEntry.control = &control;
  mEntry.style = text;
  mEntry.bounds = bounds;
  mEntry.text = str ? str : "";
  mEntry.anchor = 0;
  mEntry.caret = mEntry.text.size();
  mEntry.valIdx = valIdx;
  mEntry.pressElsewhere = pressElsewhere;
  mEntryChanged = true;
}

void IGraphics::CompleteTextEntry() {
  IControl* control = mEntry.control;
  if (!control) return;
  const std::string text = mEntry.text;
  const int valIdx = mEntry.valIdx;
  // Closed before the callback, which may open the next entry.
  mEntry = TextEntry();
  mEntryChanged = true;
  control->OnTextEntryCompletion(text.c_str(), valIdx);
}

void IGraphics::DismissTextEntry() {
  if (!mEntry.control) return;
  mEntry = TextEntry();
  mEntryChanged = true;
}

std::pair<size_t, size_t> IGraphics::GetTextEntrySelection() const {
  return {std::min(mEntry.anchor, mEntry.caret), std::max(mEntry.anchor, mEntry.caret)};
}

bool IGraphics::TextEntryKey(const IKeyPress& key) {
  std::string& s = mEntry.text;
  size_t& caret = mEntry.caret;
  size_t& anchor = mEntry.anchor;
  // Named values, not a structured binding: C++17 lets no lambda capture those.
  const std::pair<size_t, size_t> selection = GetTextEntrySelection();
  const size_t selFirst = selection.first;
  const size_t selLast = selection.second;
  const bool selected = selFirst != selLast;
  auto eraseSelection = [&] {
    s.erase(selFirst, selLast - selFirst);
    caret = anchor = selFirst;
  };
  switch (key.VK) {
    case kVK_RETURN:
      CompleteTextEntry();
      return true;
    case kVK_ESCAPE:
      DismissTextEntry();
      return true;
    case kVK_BACK:
      if (selected) {
        eraseSelection();
      } else if (caret > 0) {
        const size_t p = prevChar(s, caret);
        s.erase(p, caret - p);
        caret = p;
      }
      break;
    case kVK_DELETE:
      if (selected)
        eraseSelection();
      else if (caret < s.size())
        s.erase(caret, nextChar(s, caret) - caret);
      break;
    // Without Shift an arrow ends the selection at its own side, as text fields do; with
    // Shift it moves the caret and keeps the anchor.
    case kVK_LEFT:
      caret = selected && !key.S ? selFirst : prevChar(s, caret);
      break;
    case kVK_RIGHT:
      caret = selected && !key.S ? selLast : nextChar(s, caret);
      break;
    case kVK_HOME:
      caret = 0;
      break;
    case kVK_END:
      caret = s.size();
      break;
    default:
      if (key.C && (key.utf8[0] == 'a' || key.utf8[0] == 'A')) {
        anchor = 0;
        caret = s.size();
        mEntryChanged = true;
        return true;
      }
      if (static_cast<unsigned char>(key.utf8[0]) >= 0x20 && key.utf8[0] != 0x7F && !key.C) {
        if (selected) eraseSelection();
        const std::string typed(key.utf8);
        s.insert(caret, typed);
        caret += typed.size();
      }
      anchor = caret;
      mEntryChanged = true;
      return true;
  }
  if (!key.S || key.VK == kVK_BACK || key.VK == kVK_DELETE) anchor = caret;
  mEntryChanged = true;
  // Every key belongs to the field while it is open.
  return true;
}

// ---- System ----------------------------------------------------------------------------------

int64_t IGraphics::GetTimeNs() const {
  if (mClock) return mClock();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IGraphics::Launch(const std::vector<std::string>& argv) {
  ReapChildren();
  if (argv.empty()) return false;
  if (mLaunch) return mLaunch(argv);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The host may block or ignore signals; the child starts with neither.
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return false;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // An argument array, never a shell: paths and URLs reach the program as they are.
  const int failed = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (failed != 0) return false;
  mChildren.push_back(int(pid));
  return true;
}

void IGraphics::ReapChildren() {
  // Without blocking: each frame and each launch collects whatever has exited.
  mChildren.erase(std::remove_if(mChildren.begin(), mChildren.end(),
                                 [](int pid) {
                                   int status = 0;
                                   const pid_t r = waitpid(pid_t(pid), &status, WNOHANG);
                                   return r != 0;
                                 }),
                  mChildren.end());
}

bool IGraphics::OpenURL(const char* url, const char*, const char*, const char*) {
  if (!url || !*url) return false;
  return Launch({"xdg-open", url});
}

bool IGraphics::RevealPathInExplorerOrFinder(const char* path, bool select) {
  if (!path || !*path) return false;
  std::string target(path);
  if (select) {
    // File managers differ in how they select; opening the containing folder works for all.
    const size_t slash = target.find_last_of('/');
    if (slash != std::string::npos) target = slash == 0 ? "/" : target.substr(0, slash);
  }
  return Launch({"xdg-open", target});
}

// ---- Frame -----------------------------------------------------------------------------------

bool IGraphics::OnFrame() {
  if (mInFrame || mClosed) return false;
  mInFrame = true;
  ReapChildren();
  // Whatever moved the parameters since the last frame (automation, the host, a restore), the
  // tick and the controls see the values as they are now.
  FollowBoundParameters();
  if (mDisplayTick) mDisplayTick();
  // By index: IsDirty may attach controls, hide, resize or open entries. What it answers counts
  // as the control's own flag.
  for (size_t i = 0; i < mControls.size(); ++i) {
    if (mControls[i]->IsDirty()) mControls[i]->mDirty = true;
  }
  if (mCornerResizer && mCornerResizer->IsDirty()) mCornerResizer->mDirty = true;

  // A frame only waiting controls ask for waits while others draw frames of their own.
  bool others = mDamageAll || !mKeptFrameValid || mKeptWidth != mWidth || mKeptHeight != mHeight ||
                mEntryChanged || EntryShownNow() != mShownEntry;
  bool waiting = false;
  auto asks = [&](const IControl& c) {
    const IRECT now = ShownNow(c);
    if (!c.mDirty && now == c.mShownRECT && c.mDirtyParts.empty()) return;
    (c.mWaitsForOthers ? waiting : others) = true;
  };
  for (const auto& c : mControls) asks(*c);
  if (mCornerResizer) asks(*mCornerResizer);
  const int64_t now = GetTimeNs();
  if (!others && waiting && mLastOthersFrameNs != 0 &&
      now - mLastOthersFrameNs < kWaitForOthersNs) {
    mInFrame = false;
    return false;
  }

  bool drawn = false;
  std::vector<DamageArea> damage = CollectDamage();
  if (damage.empty()) {
    // Dirty but nowhere to be seen (hidden, or of no size): nothing to draw.
    for (const auto& c : mControls) c->mDirty = false;
    if (mCornerResizer) mCornerResizer->mDirty = false;
    mEntryChanged = false;
  } else if (mVG && BeginPlatformFrame()) {
    // The back end may have lost the kept frame while binding it.
    if (!mKeptFrameValid) damage.assign(1, DamageArea{GetBounds(), {}});
    // A target without depth, or another renderer, repaints a masked box whole.
    if (!CanMaskDamage())
      for (DamageArea& area : damage) area.parts.clear();
    // Cleared before drawing, so a control that asks again while drawing is kept for the next.
    for (const auto& c : mControls) c->mDirty = false;
    if (mCornerResizer) mCornerResizer->mDirty = false;
    mEntryChanged = false;
    mDamageAll = false;
    for (const DamageArea& area : damage) DrawArea(area);
    mDamage.clear();
    mRepainted.clear();
    for (const DamageArea& area : damage) {
      mDamage.push_back(area.box);
      if (area.parts.empty())
        mRepainted.push_back(area.box);
      else
        mRepainted.insert(mRepainted.end(), area.parts.begin(), area.parts.end());
    }
    mKeptFrameValid = true;
    mKeptWidth = mWidth;
    mKeptHeight = mHeight;
    EndPlatformFrame();
    drawn = true;
    ++mFramesDrawn;
    if (others) mLastOthersFrameNs = now;
  } else {
    // CollectDamage took the shown areas as drawn: without the frame the kept one is stale.
    mKeptFrameValid = false;
  }
  mInFrame = false;
  return drawn;
}

IRECT IGraphics::ShownNow(const IControl& c) const {
  return c.mHidden ? IRECT() : pixelsOf(c.GetPaintedRECT(), GetBounds());
}

IRECT IGraphics::EntryShownNow() const {
  return mEntry.control ? pixelsOf(mEntry.bounds, GetBounds()) : IRECT();
}

std::vector<IGraphics::DamageArea> IGraphics::CollectDamage() {
  const IRECT bounds = GetBounds();
  std::vector<IRECT> damage, parts;
  auto follow = [&](IControl& c) {
    const IRECT now = ShownNow(c);
    // A control that moved or was hidden without asking is redrawn all the same.
    if (c.mDirty || now != c.mShownRECT) {
      addDamage(damage, now);
      addDamage(damage, c.mShownRECT.Intersect(bounds));
    } else {
      for (const IRECT& part : c.mDirtyParts) {
        const IRECT r = pixelsOf(part, bounds).Intersect(now);
        if (!r.Empty()) parts.push_back(r);
      }
    }
    c.mShownRECT = now;
    c.mDirtyParts.clear();
  };
  for (const auto& c : mControls) follow(*c);
  if (mCornerResizer) follow(*mCornerResizer);
  const IRECT entry = EntryShownNow();
  if (mEntryChanged || entry != mShownEntry) {
    addDamage(damage, entry);
    addDamage(damage, mShownEntry.Intersect(bounds));
  }
  mShownEntry = entry;
  const bool whole =
      mDamageAll || !mKeptFrameValid || mKeptWidth != mWidth || mKeptHeight != mHeight;
  if (whole) return {DamageArea{bounds, {}}};
  return GroupDamage(std::move(damage), std::move(parts));
}

void IGraphics::DrawArea(const DamageArea& area) {
  const IRECT bounds = GetBounds();
  auto touches = [&](const IControl& c) {
    return !c.mHidden && !pixelsOf(c.GetPaintedRECT(), bounds).Intersect(area.box).Empty();
  };
  BeginDrawFrame(area);
  mDrawParts = area.parts.empty() || !area.apart ? nullptr : &area.parts;
  for (size_t i = 0; i < mControls.size(); ++i) {
    if (!mControls[i]->mOverlay && touches(*mControls[i])) DrawControl(*mControls[i], area.box);
  }
  if (mCornerResizer && touches(*mCornerResizer)) DrawControl(*mCornerResizer, area.box);
  for (size_t i = 0; i < mControls.size(); ++i) {
    if (mControls[i]->mOverlay && touches(*mControls[i])) DrawControl(*mControls[i], area.box);
  }
  if (mEntry.control && !pixelsOf(mEntry.bounds, bounds).Intersect(area.box).Empty())
    DrawTextEntry(area.box);
  mDrawParts = nullptr;
  EndDrawFrame(area);
}

void IGraphics::DrawWholeWindow() {
  if (!mVG || mInFrame || mClosed) return;
  mInFrame = true;
  DrawArea(DamageArea{GetBounds(), {}});
  mInFrame = false;
}

// ---- Input -----------------------------------------------------------------------------------

IControl* IGraphics::GetControlAt(float x, float y) const {
  auto takes = [x, y](const IControl* c) {
    return !c->mHidden && !c->mIgnoreMouse && c->IsHit(x, y);
  };
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
    if ((*it)->mOverlay && takes(it->get())) return it->get();
  }
  if (mCornerResizer && takes(mCornerResizer.get())) return mCornerResizer.get();
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
    if (!(*it)->mOverlay && takes(it->get())) return it->get();
  }
  return nullptr;
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod) {
  if (mClosed || mCapture) return;
  const int64_t now = GetTimeNs();
  const bool paired = mod.R == mLastPressRight && now - mLastPressTime <= kDoubleClickNs &&
                      std::fabs(x - mLastPressX) <= kDoubleClickSlop &&
                      std::fabs(y - mLastPressY) <= kDoubleClickSlop;
  // The second press of a double click whose first closed a pop-up (a row chosen, or a press
  // beside the list) belongs to the pop-up: it reaches nothing that lay under the list, and a
  // field the choice opened is left for the user to answer.
  if (paired && mLastPressClosed) {
    RememberPress(nullptr, now, x, y, mod.R);
    return;
  }
  if (mEntry.control) {
    // A press in the field stays there; one elsewhere ends the field as it asked, and goes on.
    if (mEntry.bounds.Contains(x, y)) return;
    if (mEntry.pressElsewhere == EPressElsewhere::Commit)
      CompleteTextEntry();
    else
      DismissTextEntry();
  }
  IControl* hit = GetControlAt(x, y);
  const bool isDouble = hit && hit == mLastPressControl && paired;
  // The second press of a double click whose first opened a pop-up under the pointer belongs
  // to the first: it is not a press on the pop-up, which would otherwise close at once.
  const bool absorbed = hit && hit == mLastPressOpened && paired;
  // A third press starts a new pair.
  RememberPress(isDouble || absorbed ? nullptr : hit, now, x, y, mod.R);
  if (!hit || absorbed) return;

  const int param = hit->mParamIdx;
  if (param >= 0 && mDelegate && mod.R && !mod.L) {
    mDelegate->PopupHostContextMenuForParam(param, x, y);
    return;
  }
  mCapture = hit;
  mLastX = x;
  mLastY = y;
  if (param >= 0 && mDelegate) {
    mDelegate->BeginInformHostOfParamChangeFromUI(param);
    mCaptureGesture = param;
  }
  if (isDouble && !hit->mDblAsSingleClick)
    hit->OnMouseDblClick(x, y, mod);
  else
    hit->OnMouseDown(x, y, mod);
  if (mClosed) return;
  if (hit->mHidden) {
    mLastPressClosed = true;
  } else if (!isDouble) {
    IControl* after = GetControlAt(x, y);
    if (after && after != hit && after->mOverlay) mLastPressOpened = after;
  }
}

void IGraphics::RememberPress(IControl* control, int64_t time, float x, float y, bool right) {
  mLastPressControl = control;
  mLastPressOpened = nullptr;
  mLastPressClosed = false;
  mLastPressTime = time;
  mLastPressRight = right;
  mLastPressX = x;
  mLastPressY = y;
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod) {
  if (!mCapture) return;
  IControl* c = mCapture;
  c->OnMouseUp(x, y, mod);
  ReleaseMouseCapture();
  if (mMouseOverEnabled) UpdateHover(x, y, IMouseMod());
}

void IGraphics::OnMouseReleaseLost(const IMouseMod& mod) { OnMouseUp(mLastX, mLastY, mod); }

void IGraphics::ReleaseMouseCapture() {
  mCapture = nullptr;
  if (mCaptureGesture >= 0) {
    const int param = mCaptureGesture;
    mCaptureGesture = -1;
    if (mDelegate) mDelegate->EndInformHostOfParamChangeFromUI(param);
  }
}

void IGraphics::OnMouseMove(float x, float y, const IMouseMod& mod) {
  if (mClosed) return;
  if (mCapture) {
    const float dX = x - mLastX;
    const float dY = y - mLastY;
    mLastX = x;
    mLastY = y;
    mCapture->OnMouseDrag(x, y, dX, dY, mod);
    return;
  }
  if (mMouseOverEnabled && !mod.L && !mod.R) UpdateHover(x, y, mod);
}

void IGraphics::OnMouseOut() {
  if (!mCapture) SetHover(nullptr);
}

void IGraphics::SetHover(IControl* control) {
  if (mMouseOver == control) return;
  IControl* old = mMouseOver;
  mMouseOver = control;
  if (old) {
    old->mMouseIsOver = false;
    old->OnMouseOut();
  }
}

void IGraphics::UpdateHover(float x, float y, const IMouseMod& mod) {
  IControl* hit = GetControlAt(x, y);
  SetHover(hit);
  if (hit) {
    hit->mMouseIsOver = true;
    hit->OnMouseOver(x, y, mod);
  }
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta) {
  if (mClosed) return;
  if (IControl* hit = GetControlAt(x, y)) hit->OnMouseWheel(x, y, mod, delta);
}

bool IGraphics::OnKeyDown(float, float, const IKeyPress& key) {
  if (mClosed) return false;
  if (mEntry.control) return TextEntryKey(key);
  return mKeyHandler ? mKeyHandler(key, false) : false;
}

bool IGraphics::OnKeyUp(float, float, const IKeyPress& key) {
  if (mClosed) return false;
  if (mEntry.control) return true;
  return mKeyHandler ? mKeyHandler(key, true) : false;
}

bool IGraphics::OnDrop(float x, float y, const char* path) {
  if (mClosed || !path) return false;
  IControl* hit = GetControlAt(x, y);
  if (!hit) return false;
  hit->OnDrop(path);
  return true;
}

// ---- Teardown --------------------------------------------------------------------------------

void IGraphics::CloseUI() {
  if (mClosed) return;
  mClosed = true;
  mDisplayTick = nullptr;
  mKeyHandler = nullptr;
  mLayoutFunc = nullptr;
  mEntry = TextEntry();
  ReleaseMouseCapture();
  mMouseOver = nullptr;
  mLastPressControl = nullptr;
  mLastPressOpened = nullptr;
  // The first control attached owns what the later ones point to: delete from the top down.
  while (!mControls.empty()) mControls.pop_back();
  mCornerResizer.reset();
  FreeBitmaps();
}

}  // namespace igraphics
}  // namespace iplug
