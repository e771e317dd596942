#pragma once
// GDK on X11 asks for GLX when it opens the display, to choose its visuals. The view draws with
// cairo alone, so the probe buys nothing and costs Mesa's GL stack with its LLVM (about 50 MB
// resident, 10 MB of it private) in every process that opens a display first.

// Turns GDK's GL off for this process unless GDK_GL already says otherwise. Call once, after the
// program name is set and before the display opens; programs started later inherit no setting.
void disableGdkGl();
