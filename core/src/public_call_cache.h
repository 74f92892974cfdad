#pragma once
// Requested pool numbers of public calls. The target cache of a public-call channel holds
// SmartChannel references by requested pool number, so that a target whose group went away is
// never handed out.

namespace publiccall {
// Requested pool numbers index the target cache and the request marks; others are refused (such
// a public call finds nothing).
inline constexpr int kMaxRequestedPoolNr = 4096;
inline bool ValidPoolNr(int n) { return n >= 0 && n <= kMaxRequestedPoolNr; }
}  // namespace publiccall
