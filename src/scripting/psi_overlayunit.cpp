// The script side of the overlay: the routines of the PS_OVERLAY unit, the
// class "!TOverlay" with its global object, and the frame's drawing call.
#include "Base/d_pelkor_helpers.h"
#include "game/psi_overlay.h"
#include "scripting/ps_main.h"
#include "scripting/psi_compiler.h"
#include "scripting/psi_proclists.h"

namespace {

// Every routine does nothing while the drawer is absent.
TOverlayDrawer* Drawer() { return overlaydrawer; }

// The plain routines up to OverlayDrawCenterText are the targets of PS_AddOverlayProcedures. Each
// one fetches the drawer anew on every call and keeps no pointer, so a drawer created or removed
// between two calls is noticed.
void OverlayClear() {
  if (TOverlayDrawer* d = Drawer()) d->Clear();
}
void OverlayDrawPatch(int32_t ticks, const std::string& name, int32_t x, int32_t y) {
  if (TOverlayDrawer* d = Drawer()) d->DrawPatch(ticks, name, x, y);
}
void OverlayDrawPatchStretched(int32_t ticks, const std::string& name, int32_t x1, int32_t y1, int32_t x2,
                               int32_t y2) {
  if (TOverlayDrawer* d = Drawer()) d->DrawPatchStretched(ticks, name, x1, y1, x2, y2);
}
// The colour parts are uint8_t here to agree with the byte parameters of the script declaration.
// The class method of the same purpose gets its arguments as wider integers and narrows them with
// B.
void OverlayDrawPixel(int32_t ticks, uint8_t r, uint8_t g, uint8_t b, int32_t x, int32_t y) {
  if (TOverlayDrawer* d = Drawer()) d->DrawPixel(ticks, r, g, b, x, y);
}
void OverlayDrawRect(int32_t ticks, uint8_t r, uint8_t g, uint8_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (TOverlayDrawer* d = Drawer()) d->DrawRect(ticks, r, g, b, x1, y1, x2, y2);
}
void OverlayDrawLine(int32_t ticks, uint8_t r, uint8_t g, uint8_t b, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (TOverlayDrawer* d = Drawer()) d->DrawLine(ticks, r, g, b, x1, y1, x2, y2);
}
// align comes between the text and the position. The left, right and center routines below have no
// such parameter, so their x and y follow the text directly.
void OverlayDrawText(int32_t ticks, const std::string& txt, int32_t align, int32_t x, int32_t y) {
  if (TOverlayDrawer* d = Drawer()) d->DrawText(ticks, txt, align, x, y);
}
void OverlayDrawLeftText(int32_t ticks, const std::string& txt, int32_t x, int32_t y) {
  if (TOverlayDrawer* d = Drawer()) d->DrawLeftText(ticks, txt, x, y);
}
void OverlayDrawRightText(int32_t ticks, const std::string& txt, int32_t x, int32_t y) {
  if (TOverlayDrawer* d = Drawer()) d->DrawRightText(ticks, txt, x, y);
}
void OverlayDrawCenterText(int32_t ticks, const std::string& txt, int32_t x, int32_t y) {
  if (TOverlayDrawer* d = Drawer()) d->DrawCenterText(ticks, txt, x, y);
}

// Reads argument i as a 32-bit integer. The index counts from 0 in the order of the script
// declaration, without the object itself.
int32_t I(TPSCallArgs& a, size_t i) { return int32_t(a.Int(i)); }
// Keeps the low eight bits of the argument and does not clamp: 255 stays 255, 256 becomes 0 and -1
// becomes 255.
uint8_t B(TPSCallArgs& a, size_t i) { return uint8_t(a.Int(i)); }

}  // namespace

// Each entry pairs a Pascal declaration with the C++ function that serves it. The two must agree
// in parameter order and types, so a change to one of the functions above needs the same change in
// its text here.
void PS_AddOverlayProcedures(TProcedureList& l) {
  l.AddTyped("procedure OverlayClear;", &OverlayClear);
  l.AddTyped(
      "procedure OverlayDrawPatch(const ticks : Integer; const patchname : string; const x, y : Integer);",
      &OverlayDrawPatch);
  l.AddTyped("procedure OverlayDrawPatchStretched(const ticks: Integer; const patchname: string; const x1, y1, x2, "
             "y2: Integer);",
             &OverlayDrawPatchStretched);
  l.AddTyped("procedure OverlayDrawPixel(const ticks : Integer; const red, green, blue : byte; const x, y : Integer);",
             &OverlayDrawPixel);
  l.AddTyped("procedure OverlayDrawRect(const ticks: Integer; const red, green, blue: byte; const x1, y1, x2, y2: "
             "Integer);",
             &OverlayDrawRect);
  l.AddTyped("procedure OverlayDrawLine(const ticks: Integer; const red, green, blue: byte; const x1, y1, x2, y2: "
             "Integer);",
             &OverlayDrawLine);
  l.AddTyped("procedure OverlayDrawText(const ticks : Integer; const txt : string; const align : Integer; const x, y "
             ": Integer);",
             &OverlayDrawText);
  l.AddTyped("procedure OverlayDrawLeftText(const ticks : Integer; const txt : string; const x, y : Integer);",
             &OverlayDrawLeftText);
  l.AddTyped("procedure OverlayDrawRightText(const ticks : Integer; const txt : string; const x, y : Integer);",
             &OverlayDrawRightText);
  l.AddTyped("procedure OverlayDrawCenterText(const ticks : Integer; const txt : string; const x, y : Integer);",
             &OverlayDrawCenterText);
}

// Compile-time half of the class: it tells the compiler which names and parameters exist.
// PS_RegisterOverlayRuntime supplies the code behind them, so a method added here needs an entry
// there as well. The parent class is looked up by name and so has to be registered before this
// call. When the class can not be added, neither the methods nor the variable are declared.
void PS_RegisterOverlayCompiler(TPSPascalCompiler& c) {
  TPSClass* cls = c.AddClass(c.FindClass("!TOBJECT"), "!TOverlay");
  if (!cls) return;
  for (const char* m : {
           "Constructor Create",
           "Procedure Clear",
           "Procedure DrawPatch( const ticks : Integer; const patchname : string; const x, y : Integer)",
           "Procedure DrawPatchStretched( const ticks : Integer; const patchname : string; const x1, y1, x2, y2 : "
           "Integer)",
           "Procedure DrawPixel( const ticks : Integer; const red, green, blue : byte; const x, y : Integer)",
           "Procedure DrawRect( const ticks : Integer; const red, green, blue : byte; const x1, y1, x2, y2 : Integer)",
           "Procedure DrawLine( const ticks : Integer; const red, green, blue : byte; const x1, y1, x2, y2 : Integer)",
           "Procedure DrawText( const ticks : Integer; const txt : string; const align : Integer; const x, y : "
           "Integer)",
           "Procedure DrawLeftText( const ticks : Integer; const txt : string; const x, y : Integer)",
           "Procedure DrawRightText( const ticks : Integer; const txt : string; const x, y : Integer)",
           "Procedure DrawCenterText( const ticks : Integer; const txt : string; const x, y : Integer)",
       })
    cls->RegisterMethod(m);
  // Only declares the global and its type for the compiler. Its value comes from
  // PS_LinkOverlayGlobal, which must use the same name.
  c.AddUsedVariable("Overlay", cls->type);
}

void PS_RegisterOverlayRuntime(TPSRuntimeClassImporter& importer) {
  TPSRuntimeClass* rc = importer.Add("!TOVERLAY");
  // Create gives the one drawer of the program: a script's Free never frees
  // an engine object, so a drawer of its own would never be freed.
  rc->RegisterConstructor("Create", [](TPSExec&, TPSCallArgs&) { return uintptr_t(overlaydrawer); });
  // The methods act on the program's drawer whatever object they are
  // called on: there is only one, and nil does nothing.
  auto method = [rc](const char* name, std::function<void(TOverlayDrawer&, TPSCallArgs&)> fn) {
    // fn is captured by copy because the registered handler is called long after this function has
    // returned and its locals are gone.
    rc->RegisterMethod(name, [fn](TPSExec&, uintptr_t self, TPSCallArgs& a) {
      // self is only tested against zero and never turned back into a pointer, so an outdated
      // object value still draws on the present drawer.
      if (self && overlaydrawer) fn(*overlaydrawer, a);
    });
  };
  method("Clear", [](TOverlayDrawer& d, TPSCallArgs&) { d.Clear(); });
  // The indexes follow the declared parameters. For DrawPatch(35, 'NAME', 10, 20), index 0 is the
  // 35 ticks, 1 the name, 2 is x = 10 and 3 is y = 20.
  method("DrawPatch", [](TOverlayDrawer& d, TPSCallArgs& a) { d.DrawPatch(I(a, 0), a.Str(1), I(a, 2), I(a, 3)); });
  method("DrawPatchStretched", [](TOverlayDrawer& d, TPSCallArgs& a) {
    d.DrawPatchStretched(I(a, 0), a.Str(1), I(a, 2), I(a, 3), I(a, 4), I(a, 5));
  });
  // Three colour bytes at indexes 1 to 3 push the coordinates to index 4 and up. DrawRect and
  // DrawLine share this layout, with two corner points at 4 to 7.
  method("DrawPixel", [](TOverlayDrawer& d, TPSCallArgs& a) {
    d.DrawPixel(I(a, 0), B(a, 1), B(a, 2), B(a, 3), I(a, 4), I(a, 5));
  });
  method("DrawRect", [](TOverlayDrawer& d, TPSCallArgs& a) {
    d.DrawRect(I(a, 0), B(a, 1), B(a, 2), B(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7));
  });
  method("DrawLine", [](TOverlayDrawer& d, TPSCallArgs& a) {
    d.DrawLine(I(a, 0), B(a, 1), B(a, 2), B(a, 3), I(a, 4), I(a, 5), I(a, 6), I(a, 7));
  });
  // Index 2 is the alignment here, so the position is at 3 and 4. In the three text methods after
  // it the position is at 2 and 3.
  method("DrawText", [](TOverlayDrawer& d, TPSCallArgs& a) {
    d.DrawText(I(a, 0), a.Str(1), I(a, 2), I(a, 3), I(a, 4));
  });
  method("DrawLeftText",
         [](TOverlayDrawer& d, TPSCallArgs& a) { d.DrawLeftText(I(a, 0), a.Str(1), I(a, 2), I(a, 3)); });
  method("DrawRightText",
         [](TOverlayDrawer& d, TPSCallArgs& a) { d.DrawRightText(I(a, 0), a.Str(1), I(a, 2), I(a, 3)); });
  method("DrawCenterText",
         [](TOverlayDrawer& d, TPSCallArgs& a) { d.DrawCenterText(I(a, 0), a.Str(1), I(a, 2), I(a, 3)); });
}

// Run-time half of the Overlay global. The executor gets the pointer's value as it is at this
// moment, so this has to run after the drawer exists. With no drawer the variable is left
// untouched.
void PS_LinkOverlayGlobal(TPSExec& exec) {
  if (overlaydrawer) exec.SetClassVariable("Overlay", uintptr_t(overlaydrawer));
}

void OverlayDraw() { PS_OverlayDraw(); }
