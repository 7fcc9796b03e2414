#pragma once
// The sixteen IIR bands. Until the band engine lands this holds only the flags the plug-in
// and the processor exchange with it.

namespace orvane {

class ZeroLatencyEngine {
 public:
  // Cleared by the plug-in after each snapshot so the next control tick compares every band.
  bool bandsSettled = false;
  // A band still fades its detector to or from the external sidechain.
  bool sidechainInUse = false;
};

}  // namespace orvane
