#pragma once
// The offscreen back end: the graphics object on an EGL surfaceless context (Mesa; llvmpipe
// without a GPU), drawing into a framebuffer object. No window and no timer: the owner steps
// frames, sends synthetic input, finishes or dismisses text entries, reads pixels back and
// writes PNG files. Time is a manual monotonic clock that only moves when told to.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/graphics/GLTarget.h"
#include "framework/graphics/IGraphics.h"

namespace iplug {
namespace igraphics {

class IGraphicsOffscreen : public IGraphics {
 public:
  // One frame of the 60 fps timer.
  static constexpr double kFrameMs = 1000.0 / 60.0;

  // renderer picks the NanoVG back end (NanoVG's stock one only for comparisons).
  IGraphicsOffscreen(IGEditorDelegate* delegate, int width, int height,
                     ERenderer renderer = ERenderer::Own);
  ~IGraphicsOffscreen() override;

  // False when no GL 3.3 core context or framebuffer could be made; nothing draws then.
  bool IsValid() const { return mValid; }

  // ---- Frames and time -----------------------------------------------------------------------
  // Advances the clock by advanceMs, then runs the frame step; true when a frame was drawn.
  bool StepFrame(double advanceMs = kFrameMs);
  void AdvanceTimeMs(double ms);
  int64_t NowNs() const { return mNowNs; }
  void SetPlatformWindowScale(float scale) { SetPlatformWindowScaleValue(scale); }

  // ---- Synthetic input (window pixels; the left button unless told otherwise) ----------------
  void MouseDown(float x, float y, const IMouseMod& mod = IMouseMod(true));
  void MouseUp(float x, float y, const IMouseMod& mod = IMouseMod(true));
  // With a button in mod this is a drag, else a hover move.
  void MouseMove(float x, float y, const IMouseMod& mod = IMouseMod());
  void MouseLeave() { OnMouseOut(); }
  void Click(float x, float y, const IMouseMod& mod = IMouseMod(true));
  void Wheel(float x, float y, float delta, const IMouseMod& mod = IMouseMod());
  bool KeyDown(const IKeyPress& key) { return OnKeyDown(0.f, 0.f, key); }
  bool KeyUp(const IKeyPress& key) { return OnKeyUp(0.f, 0.f, key); }
  // Key down and up for each character of utf8; true when every key was handled.
  bool TypeText(const char* utf8);
  bool Drop(float x, float y, const char* path) { return OnDrop(x, y, path); }

  // The window closes with the editor as it is (a drag may be under way): every control is
  // deleted, as the destructor would; the object stays for reading what happened.
  void CloseWindow() override { CloseUI(); }

  // ---- Text entry as the user would end it ---------------------------------------------------
  // Replaces the field's text and commits; false when no entry is open.
  bool CompleteTextEntryWith(const char* text);

  // ---- Read-back -----------------------------------------------------------------------------
  // The kept frame (what the frames drew, each over what changed) as RGBA rows, top row
  // first; empty when invalid.
  std::vector<uint8_t> ReadPixels();
  // What a full redraw of the editor as it is now would show, drawn apart from the kept frame
  // and without a frame step: the reference the kept frame must equal. Same layout as
  // ReadPixels; empty when invalid.
  std::vector<uint8_t> ReadFullRedraw();
  // One pixel of the last drawn frame; alpha, red, green, blue. (0, 0, 0, 0) outside.
  IColor GetPixel(int x, int y);
  bool WritePNG(const char* path);

 protected:
  bool MakeContextCurrent() override;
  bool BeginPlatformFrame() override;
  void EndPlatformFrame() override;

 private:
  bool CreateContext();
  bool EnsureFramebuffer();
  void DestroyFramebuffer();
  std::vector<uint8_t> ReadTarget(const GLTarget& target);

  void* mDisplay = nullptr;
  void* mContext = nullptr;
  // Holds the kept frame.
  GLTarget mTarget;
  bool mValid = false;
  int64_t mNowNs = 1000000000;
};

}  // namespace igraphics
}  // namespace iplug
