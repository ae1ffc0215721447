/*
 * Lets script procedures call C routines in shared libraries, taken from the packs or from the
 * system. For each imported routine Resolve checks the setting and the library's name, finds or
 * loads the library, looks up the symbol and has MakeThunk wrap it in a libffi call. execs records
 * which libraries each executor holds, and dlllist counts the users of each pack library, so one
 * copy serves several executors. PS_InitDllList has to run before a pack library can load, and
 * PS_ReleaseExecDlls gives back all that one executor holds.
 */
#include "scripting/psi_dll.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <ffi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_tmp.h"
#include "Base/m_defaults.h"
#include "Base/m_misc.h"
#include "platform/i_path.h"
#include "resources/w_pak.h"
#include "scripting/psi_compiler.h"
#include "scriptvm/ps_exec.h"

namespace {

// One library loaded from the packs, shared by every executor that imports
// it.
struct THandleClass {
  void* module = nullptr;
  // Starts at 1 for the load that creates the entry. Each further PS_PAKLoadDll adds one and each
  // PS_PAKUnLoadDll takes one away.
  int32_t loadcount = 1;
  std::string filename;  // the private copy it was loaded from
};

// A library an executor holds.
struct TLoadedDll {
  // Resolve and Unload compare it exactly, including case and ending.
  std::string name;  // as the script declared it
  void* module = nullptr;
  // Decides how Release gives the library back: through the shared count by key, or with a plain
  // dlclose.
  bool frompack = false;
  std::string key;  // of the pack library
};

// lasterror is the errno left by the executor's latest library call, or 0 before the first.
struct execdlls_t {
  std::vector<TLoadedDll> dlls;
  int32_t lasterror = 0;
};

// Null until PS_InitDllList. Meanwhile PS_PAKLoadDll gives null and Resolve goes on to the
// system's libraries.
std::map<std::string, THandleClass>* dlllist = nullptr;
// Keyed by the executor's address. Entries appear on first use and go in PS_ReleaseExecDlls, which
// must run before the executor is gone.
std::map<const TPSExec*, execdlls_t> execs;

// Slashes are left out on purpose: dlopen takes a name with a slash as a path, and one without as
// a library to search for.
bool IsLibraryNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

// Cuts at either kind of slash, since pack names use the backslash: "DLL\x.so" gives "x.so".
std::string BaseName(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The file names a declared library is looked for under: "x.dll" is the
// shared object "x.so" or "libx.so". Empty when the name is not a plain
// library name (folders, "..", NUL or other characters).
std::vector<std::string> Candidates(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos || name.find("..") != std::string::npos) return {};
  for (char c : name)
    if (!IsLibraryNameChar(c)) return {};
  const std::string upper = UpperCaseText(name);
  // The ending is matched in any case, but the stem keeps its own: "Tools.DLL" gives "Tools.so"
  // and "libTools.so". A bare ".dll" has no stem and is passed on as it is.
  if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".DLL") == 0) {
    const std::string stem = name.substr(0, name.size() - 4);
    return {stem + ".so", "lib" + stem + ".so"};
  }
  return {name};
}

// The pack entry of a library: its bytes and the key of the entry (pack
// and path, so that two packs' libraries of one name stay apart).
bool FindPackLibrary(const std::string& file, std::string& key, std::string& bytes) {
  for (const std::string& tryname : {file, "DLL\\" + file}) {
    std::unique_ptr<TPakStream> s(new TPakStream(tryname, "", "", 1));
    // The stream must belong to a pack entry, because the key is built from that entry.
    if (s->IOResult() != 0 || s->EntryIndex() < 0) continue;
    const pakentry_t* e = pakmanager ? pakmanager->Entry(s->EntryIndex()) : nullptr;
    if (!e) continue;
    key = e->pakfile + "|" + e->path;
    // Sized for the whole entry, then cut to what Read delivered; a negative size or count is
    // taken as 0.
    bytes.assign(size_t(std::max<int32_t>(0, s->Size())), '\0');
    bytes.resize(size_t(std::max<int32_t>(0, s->Read(bytes.data(), int32_t(bytes.size())))));
    return true;
  }
  return false;
}

// A private folder for the copies: created 0700, and refused when it is a
// link or someone else's.
std::string PrivateFolder() {
  // The path of a new temporary file is used only to learn the folder where such files go.
  const std::string tmp = I_ResolvePath(GetFullPath(GetFilePath(I_NewTempFile("scriptlib"))));
  const std::string folder = tmp + (tmp.empty() || tmp.back() == '/' ? "" : "/") + "scriptlibs";
  ::mkdir(folder.c_str(), 0700);
  struct stat st;
  // The result of mkdir is not looked at, since the folder may exist from an earlier run. lstat
  // describes a link itself, not its target, so a link fails the directory test.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return "";
  // A folder that already exists with other permissions is brought to 0700 before use.
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return "";
  char real[PATH_MAX];
  // The result is absolute, so the later dlopen opens exactly this file and does not search.
  return ::realpath(folder.c_str(), real) ? std::string(real) : std::string();
}

// Writes the library to a new file of its own; the absolute path, or "".
std::string WritePrivateCopy(const std::string& file, const std::string& bytes) {
  const std::string folder = PrivateFolder();
  if (folder.empty()) return "";
  // If the plain name is taken, a number goes in front: "x.so", "1.x.so", "2.x.so", up to 999.
  for (int n = 0; n < 1000; n++) {
    const std::string path = folder + "/" + (n ? IntToText(n) + "." : "") + file;
    // O_EXCL makes the open fail on an existing file, so a copy that is still loaded elsewhere is
    // not overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return "";
    }
    // Declared as soon as the file exists, so that a copy whose writing fails is covered too.
    I_DeclareTempFile(path);
    size_t done = 0;
    // write may take fewer bytes than asked, so it is repeated from where it stopped. An error
    // leaves done short, and the caller gets "".
    while (done < bytes.size()) {
      const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (w <= 0) break;
      done += size_t(w);
    }
    ::close(fd);
    return done == bytes.size() ? path : "";
  }
  return "";
}

// The literal is in two parts because E and F are hexadecimal digits and would otherwise be read
// as part of the \x7f escape.
bool IsElf(const std::string& bytes) { return bytes.size() >= 4 && bytes.compare(0, 4, "\x7f" "ELF") == 0; }

void Release(const TLoadedDll& d) {
  if (d.frompack) PS_PAKUnLoadDll(d.key);
  else if (d.module) ::dlclose(d.module);
}

// ---- calls --------------------------------------------------------------------

ffi_type* FfiType(const TPSType* t) {
  // A procedure has no result type, which becomes void.
  if (!t) return &ffi_type_void;
  switch (t->base) {
    case btU8: case btChar: return &ffi_type_uint8;
    case btS8: return &ffi_type_sint8;
    case btU16: case btWideChar: return &ffi_type_uint16;
    case btS16: return &ffi_type_sint16;
    case btU32: return &ffi_type_uint32;
    case btS32: return &ffi_type_sint32;
    case btS64: return &ffi_type_sint64;
    case btSingle: return &ffi_type_float;
    case btDouble: return &ffi_type_double;
    case btExtended: return &ffi_type_longdouble;
    case btString: case btPChar: return &ffi_type_pointer;
    // Other types do not cross; the null makes MakeThunk refuse the routine.
    default: return nullptr;
  }
}

// Room for one argument or one result. The member r makes it large enough for the widened integer
// that libffi writes as a result.
union slot_t {
  uint8_t u8;
  int8_t s8;
  uint16_t u16;
  int16_t s16;
  uint32_t u32;
  int32_t s32;
  int64_t s64;
  float f;
  double d;
  long double e;
  const char* p;
  ffi_arg r;
};

// Integers are cut to the width of the parameter, so 300 stored as a btU8 becomes 44. For a text
// the slot points into the caller's string, which must stay unchanged until the call is over.
void Store(slot_t& s, const TPSType* t, const TPSValue& v, std::string& text) {
  switch (t->base) {
    case btU8: case btChar: s.u8 = uint8_t(v.i); break;
    case btS8: s.s8 = int8_t(v.i); break;
    case btU16: case btWideChar: s.u16 = uint16_t(v.i); break;
    case btS16: s.s16 = int16_t(v.i); break;
    case btU32: s.u32 = uint32_t(v.i); break;
    case btS32: s.s32 = int32_t(v.i); break;
    case btS64: s.s64 = v.i; break;
    case btSingle: s.f = float(v.f); break;
    case btDouble: s.d = double(v.f); break;
    case btExtended: s.e = v.f; break;
    default:
      text = v.s;
      s.p = text.c_str();
      break;
  }
}

// A by-reference argument was written by the library in its own width, so the narrow member is
// read; a small result is read from r and cut down. Texts are copied, with a null pointer read as
// empty, and the library's pointer is not freed.
void Fetch(const slot_t& s, const TPSType* t, TPSValue& v, bool result) {
  // libffi widens small integer results to a whole ffi_arg
  switch (t->base) {
    case btU8: case btChar: v.i = result ? uint8_t(s.r) : s.u8; break;
    case btS8: v.i = result ? int8_t(s.r) : s.s8; break;
    case btU16: case btWideChar: v.i = result ? uint16_t(s.r) : s.u16; break;
    case btS16: v.i = result ? int16_t(s.r) : s.s16; break;
    case btU32: v.i = result ? uint32_t(s.r) : s.u32; break;
    case btS32: v.i = result ? int32_t(s.r) : s.s32; break;
    case btS64: v.i = s.s64; break;
    case btSingle: v.f = s.f; break;
    case btDouble: v.f = s.d; break;
    case btExtended: v.f = s.e; break;
    default: v.s = s.p ? std::string(s.p) : std::string(); break;
  }
}

// The cif keeps a pointer into types, so both live in one object, which the thunk holds for as
// long as it exists.
struct callsig_t {
  ffi_cif cif;
  std::vector<ffi_type*> types;
  TPSSignature sig;
};

// The thunk of one library routine in the C calling convention; false when
// a parameter or the result has a type that does not cross.
bool MakeThunk(const TPSProc& proc, void* fn, TPSHostProc& out) {
  auto cs = std::make_shared<callsig_t>();
  cs->sig = proc.sig;
  for (const TPSParam& p : proc.sig.params) {
    ffi_type* t = FfiType(p.type);
    // Texts cross by value only; by reference they are refused like a type FfiType does not know.
    if (!t || (p.ByRef() && (p.type->base == btString || p.type->base == btPChar))) return false;
    cs->types.push_back(p.ByRef() ? &ffi_type_pointer : t);
  }
  ffi_type* rt = FfiType(proc.sig.result);
  if (!rt) return false;
  // Comes after the last push_back, since a growing vector would move the array the cif points to.
  if (ffi_prep_cif(&cs->cif, FFI_DEFAULT_ABI, unsigned(cs->types.size()), rt, cs->types.data()) != FFI_OK)
    return false;
  out = [cs, fn](TPSExec& x, TPSCallArgs& a) {
    const size_t n = cs->sig.params.size();
    // All the vectors get their full size here, because the loop takes addresses of their
    // elements.
    std::vector<slot_t> slots(n);
    std::vector<void*> ptrs(n);
    std::vector<void*> values(n);
    std::vector<std::string> texts(n);
    for (size_t i = 0; i < n; i++) {
      const TPSParam& p = cs->sig.params[i];
      Store(slots[i], p.type, a[i], texts[i]);
      if (p.ByRef()) {
        // libffi wants the address of each argument's value. For a by-reference parameter that
        // value is itself a pointer to the slot, hence the extra step through ptrs.
        ptrs[i] = &slots[i];
        values[i] = &ptrs[i];
      } else {
        values[i] = &slots[i];
      }
    }
    slot_t result;
    std::memset(&result, 0, sizeof(result));
    // Cleared first and read straight after the call, so that lasterror reflects this call and no
    // earlier one.
    errno = 0;
    ffi_call(&cs->cif, FFI_FN(fn), &result, values.data());
    execs[&x].lasterror = errno;
    // What the library wrote into by-reference parameters goes back to the script; arguments
    // passed by value stay as they were.
    for (size_t i = 0; i < n; i++)
      if (cs->sig.params[i].ByRef()) Fetch(slots[i], cs->sig.params[i].type, a[i], false);
    if (cs->sig.result) Fetch(result, cs->sig.result, a.Result(), true);
  };
  return true;
}

// The cast holds because Resolve is installed only by PS_InstallDllSupport, which takes a
// THektExec.
std::string ScriptName(const TPSExec& x) { return static_cast<const THektExec&>(x).scriptname; }

bool Resolve(TPSExec& x, const TPSProc& proc, TPSHostProc& thunk) {
  const std::string& lib = proc.ext.library;
  // Checked before the name or the library is looked at, so with the setting off nothing is
  // loaded.
  if (!allowscriptlibraries) {
    I_Warning(FormatText("Script \"%s\" imports %s from library \"%s\": script libraries are off "
                         "(setting allowscriptlibraries).\r\n",
                         ScriptName(x), proc.ext.routine, lib));
    return false;
  }
  const std::vector<std::string> names = Candidates(lib);
  if (names.empty()) {
    I_Warning(FormatText("Script \"%s\": library name \"%s\" refused: a plain file name is expected.\r\n",
                         ScriptName(x), lib));
    return false;
  }
  execdlls_t& held = execs[&x];
  void* module = nullptr;
  // A library is loaded once per executor: three routines imported from "x.dll" add one to its
  // count, not three.
  for (const TLoadedDll& d : held.dlls)
    if (d.name == lib) module = d.module;
  if (!module) {
    TLoadedDll d;
    d.name = lib;
    // All candidate names are tried in the packs before the first is tried in the system, so a
    // pack's library takes precedence.
    for (const std::string& n : names) {
      std::string key;
      if ((module = PS_PAKLoadDll(n, &key))) {
        d.frompack = true;
        d.key = key;
        break;
      }
    }
    if (!module)
      for (const std::string& n : names)
        if ((module = ::dlopen(n.c_str(), RTLD_NOW | RTLD_LOCAL))) break;
    if (!module) return false;
    d.module = module;
    held.dlls.push_back(d);
  }
  // The library is already in the executor's list, so even when the symbol is missing it is given
  // back with the others.
  void* fn = ::dlsym(module, proc.ext.routine.c_str());
  if (!fn) return false;
  if (!MakeThunk(proc, fn, thunk)) {
    I_Warning(FormatText("Script \"%s\": %s of library \"%s\" has parameters that do not cross to a library.\r\n",
                         ScriptName(x), proc.ext.routine, lib));
    return false;
  }
  return true;
}

void Unload(TPSExec& x, const std::string& name) {
  auto it = execs.find(&x);
  if (it == execs.end()) return;
  auto& v = it->second.dlls;
  // Runs backwards so that erasing an element does not shift those still to be visited.
  for (size_t i = v.size(); i-- > 0;)
    if (v[i].name == name) {
      Release(v[i]);
      v.erase(v.begin() + ptrdiff_t(i));
    }
}

}  // namespace

void PS_InitDllList() {
  if (!dlllist) dlllist = new std::map<std::string, THandleClass>();
}

// From here on PS_PAKUnLoadDll only returns false, so executors have to give back their pack
// libraries before this call.
void PS_ShutDownDllList() {
  delete dlllist;
  dlllist = nullptr;
}

void PS_InstallDllSupport(THektExec& exec) {
  exec.OnResolveExternal = Resolve;
  exec.OnUnloadDll = Unload;
  exec.OnDllGetLastError = [](TPSExec& x) { return execs[&x].lasterror; };
}

// May be called repeatedly, as the destructor, Clear and each load do: without an entry it does
// nothing. Erasing the entry also resets lasterror.
void PS_ReleaseExecDlls(TPSExec& exec) {
  auto it = execs.find(&exec);
  if (it == execs.end()) return;
  for (const TLoadedDll& d : it->second.dlls) Release(d);
  execs.erase(it);
}

void* PS_PAKLoadDll(const std::string& name, std::string* keyout) {
  if (!dlllist) return nullptr;
  const std::string file = BaseName(name);
  std::string key, bytes;
  if (!FindPackLibrary(file, key, bytes)) return nullptr;
  // Set before the library is loaded, so it means something to the caller only when the result is
  // not null.
  if (keyout) *keyout = key;
  auto it = dlllist->find(key);
  // Already loaded for some executor: its module is shared and no second copy is written.
  if (it != dlllist->end()) {
    it->second.loadcount++;
    return it->second.module;
  }
  if (!IsElf(bytes)) {
    I_Warning(FormatText("PS_PAKLoadDll(): \"%s\" is not a shared object.\r\n", name));
    return nullptr;
  }
  // dlopen needs a file on disk, while the pack gives only bytes.
  const std::string path = WritePrivateCopy(file, bytes);
  if (path.empty()) return nullptr;
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return nullptr;
  THandleClass h;
  h.module = module;
  h.filename = path;
  (*dlllist)[key] = h;
  return module;
}

bool PS_PAKUnLoadDll(const std::string& key) {
  if (!dlllist) return false;
  auto it = dlllist->find(key);
  if (it == dlllist->end()) return false;
  if (it->second.loadcount > 0) it->second.loadcount--;
  else I_Warning(FormatText("PS_PAKUnLoadDll(): Zero LoadCount on dll \"%s\"\r\n", key));
  // With two executors holding the library the count goes from 2 to 1, which leaves it open, and
  // then to 0, which closes it and drops its entry.
  if (it->second.loadcount == 0) {
    ::dlclose(it->second.module);
    dlllist->erase(it);
  }
  return true;
}

// Takes a file name, not a key, and searches the packs for the key; a library that is not found or
// not loaded gives 0.
int32_t PS_PAKDllLoadCount(const std::string& name) {
  std::string key, bytes;
  if (!dlllist || !FindPackLibrary(BaseName(name), key, bytes)) return 0;
  auto it = dlllist->find(key);
  return it == dlllist->end() ? 0 : it->second.loadcount;
}

std::string PS_PAKDllFileName(const std::string& name) {
  std::string key, bytes;
  if (!dlllist || !FindPackLibrary(BaseName(name), key, bytes)) return "";
  auto it = dlllist->find(key);
  return it == dlllist->end() ? "" : it->second.filename;
}
