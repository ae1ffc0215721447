/*
 * Turns a percent-style format and a list of type-tagged arguments into text, and hands finished
 * text to a hook or to standard output. FormatArgs walks the format once, copying plain characters
 * and building each specifier's body from the argument at a running position, which a specifier
 * may move. Digits renders whole numbers and pointers, and Pad widens each body before it joins
 * the result.
 */
#include "Base/i_textshim.h"

#include <cstdio>

namespace shim {

hook_t outputhook;

namespace {

// Only widens: longer text stays whole, and a width of 0 or less changes nothing. "7" at width 3
// gets two spaces in front, or behind it with left set.
std::string Pad(std::string body, int width, bool left) {
  if (width > 0 && int(body.size()) < width) {
    std::string fill(size_t(width) - body.size(), ' ');
    body = left ? body + fill : fill + body;
  }
  return body;
}

// Remainders come out lowest digit first, so each goes in at the front: 26 in base 16 gives A,
// then 1A. Zero returns early because the loop would leave the text empty.
std::string Digits(uint64_t v, unsigned base) {
  if (v == 0) return "0";
  std::string out;
  while (v) {
    out.insert(out.begin(), "0123456789ABCDEF"[v % base]);
    v /= base;
  }
  return out;
}

}  // namespace

std::string FormatArgs(std::string_view format, const std::vector<arg_t>& args) {
  std::string out;
  size_t next = 0;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c != '%') {
      out += c;
      i++;
      continue;
    }
    size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      i++;
      continue;
    }
    auto readnum = [&](int& value) -> bool {
      if (i < format.size() && format[i] == '*') {
        i++;
        value = next < args.size() ? int(args[next++].i) : 0;
        return true;
      }
      bool any = false;
      value = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        // Digits past this limit are still consumed but not added, so a long run can't overflow
        // the int.
        if (value < 100000) value = value * 10 + (format[i] - '0');
        i++;
        any = true;
      }
      return any;
    };
    // Optional argument index "n:".
    size_t save = i;
    int index = 0;
    if (readnum(index) && i < format.size() && format[i] == ':') {
      // Indexes count from 0 and the position stays moved: after %1:s a plain %s takes argument 2.
      next = size_t(index);
      i++;
    } else {
      i = save;
    }
    bool left = false;
    if (i < format.size() && format[i] == '-') {
      left = true;
      i++;
    }
    int width = 0, prec = -1;
    readnum(width);
    if (i < format.size() && format[i] == '.') {
      i++;
      if (!readnum(prec)) prec = 0;
    }
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    char type = char(format[i] | 0x20);
    i++;
    if (std::string_view("dusxcfgp").find(type) == std::string_view::npos) {
      out.append(format.substr(start, i - start));
      continue;
    }
    arg_t a;
    // Past the end of the list the default stays, an integer 0: %d prints 0 and %s prints nothing.
    if (next < args.size()) a = args[next];
    next++;
    std::string body;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        int64_t v = a.kind == arg_t::kFloat ? int64_t(a.f) : a.i;
        bool neg = false;
        uint64_t mag;
        if (type == 'x') {
          // A signed argument keeps only its low 32 bits, so -1 prints as FFFFFFFF.
          mag = a.kind == arg_t::kInt ? uint64_t(uint32_t(v)) : uint64_t(v);
        } else if (type == 'u') {
          mag = a.kind == arg_t::kInt ? uint64_t(uint32_t(v)) : uint64_t(v);
        } else {
          neg = v < 0;
          // Negating as unsigned keeps the lowest int64_t value from overflowing.
          mag = neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        }
        body = Digits(mag, type == 'x' ? 16 : 10);
        // Zeros go in before the sign, so %.3d of -7 gives -007.
        if (prec > 0 && int(body.size()) < prec) body.insert(0, size_t(prec) - body.size(), '0');
        if (neg) body.insert(body.begin(), '-');
        break;
      }
      case 's':
        body = a.kind == arg_t::kText ? a.s : (a.kind == arg_t::kChar ? std::string(1, char(a.i)) : "");
        if (prec >= 0 && size_t(prec) < body.size()) body.resize(size_t(prec));
        break;
      case 'c':
        body = a.kind == arg_t::kText ? a.s.substr(0, 1) : std::string(1, char(a.i));
        break;
      case 'f':
      case 'g': {
        long double v = a.kind == arg_t::kFloat ? a.f : (long double)a.i;
        char buf[128];
        if (type == 'f')
          std::snprintf(buf, sizeof buf, "%.*Lf", prec < 0 ? 2 : (prec > 40 ? 40 : prec), v);
        else
          std::snprintf(buf, sizeof buf, "%.*Lg", prec < 0 ? 15 : (prec > 40 ? 40 : prec), v);
        body = buf;
        // The locale may set a decimal comma; the output keeps a point.
        for (char& ch : body)
          if (ch == ',') ch = '.';
        break;
      }
      case 'p': {
        body = Digits(uint64_t(reinterpret_cast<uintptr_t>(a.p)), 16);
        if (body.size() < 8) body.insert(0, 8 - body.size(), '0');
        break;
      }
    }
    out += Pad(body, width, left);
  }
  return out;
}

void Print(const std::string& text) {
  if (outputhook) {
    outputhook(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace shim
