// X11 helper for the end-to-end tests: finds a window by its title, asks it to close as
// a window manager's close button does (a WM_DELETE_WINDOW client message, which
// xdotool cannot send), and reads its pixels.
//
//   xwin find TITLE [TIMEOUT]   prints the id of a viewable window titled TITLE
//   xwin watch SETTLE TIMEOUT [READY]
//                               prints how many top-level windows were shown until
//                               SETTLE seconds after the first (at most TIMEOUT); creates
//                               the file READY once it is watching
//   xwin close WID              sends WM_DELETE_WINDOW to WID
//   xwin size WID               prints "W H"
//   xwin pixel WID X Y          prints "R G B"
//   xwin capture WID            writes the window as a binary PPM (P6) to stdout
//   xwin boxes WID              prints "X Y" for each of the game's grey boxes seen (as
//                               tests/support/boxes.cpp finds them), a point well inside it
//   xwin ping WID [TIMEOUT]     sends _NET_WM_PING and waits for the program's answer,
//                               which it gives only while it still handles its events
//   xwin first TITLE TIMEOUT    waits for a viewable window titled TITLE and then for the
//                               game's first picture in it (the splash's blue name);
//                               prints the two moments as seconds of the monotonic clock
//                               (-1 for one that did not come within TIMEOUT seconds)
//
// Exit status: 0 on success, 1 when the window is not there, 2 on bad usage.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool x_error = false;

int note_error(Display*, XErrorEvent*) {
  x_error = true;
  return 0;
}

int usage() {
  fprintf(stderr,
          "usage: xwin find TITLE [TIMEOUT] | watch SETTLE TIMEOUT [READY] | close WID | size WID | "
          "pixel WID X Y | capture WID | boxes WID | ping WID [TIMEOUT] | first TITLE TIMEOUT\n");
  return 2;
}

bool parse_window(const char* text, Window* out) {
  char* end = nullptr;
  unsigned long value = strtoul(text, &end, 0);
  if (!end || *end != '\0' || value == 0) return false;
  *out = value;
  return true;
}

// The window's title, from _NET_WM_NAME (UTF-8) or else WM_NAME.
std::string title_of(Display* display, Window window) {
  Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, net_name, 0, 1024, False, utf8, &type, &format,
                         &items, &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

bool viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) &&
         attributes.map_state == IsViewable;
}

// Depth-first search below `root` for a viewable window with the title.
Window search(Display* display, Window root, const std::string& title) {
  Window parent_return, root_return;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root_return, &parent_return, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    if (title_of(display, children[i]) == title && viewable(display, children[i]))
      found = children[i];
    else
      found = search(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

int find(Display* display, const std::string& title, double timeout) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    x_error = false;
    Window found = search(display, DefaultRootWindow(display), title);
    if (found) {
      printf("%lu\n", found);
      return 0;
    }
    double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (waited >= timeout) return 1;
    usleep(50'000);
  }
}

// Counts the top-level windows that get mapped (shown): window managers map a frame per
// client window (evilwm's frames are override-redirect), and without one the client
// window itself is top-level. Events are
// counted, so a window shown only for an instant counts too. Watching ends `settle`
// seconds after the first window was shown, or after `timeout` seconds without one.
int watch(Display* display, double settle, double timeout, const char* ready) {
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  if (ready) {
    FILE* file = fopen(ready, "w");
    if (file) fclose(file);
  }
  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
  };
  auto start = Clock::now(), first = start;
  int mapped = 0;
  while (mapped ? since(first) < settle : since(start) < timeout) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify || event.xmap.event != root) continue;
      if (mapped++ == 0) first = Clock::now();
    }
    usleep(1'000);
  }
  printf("%d\n", mapped);
  return 0;
}

int close_window(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return x_error ? 1 : 0;
}

// The window manager's liveness check: the program sends the ping back to the root
// window from its event loop.
int ping(Display* display, Window window, double timeout) {
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom net_ping = XInternAtom(display, "_NET_WM_PING", False);
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  const long stamp = static_cast<long>(getpid()) ^ static_cast<long>(time(nullptr));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(net_ping);
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  if (x_error) return 1;
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    while (XPending(display)) {
      XEvent reply;
      XNextEvent(display, &reply);
      if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
          static_cast<Atom>(reply.xclient.data.l[0]) == net_ping &&
          reply.xclient.data.l[1] == stamp)
        return 0;
    }
    double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (waited >= timeout) return 1;
    usleep(10'000);
  }
}

bool grab(Display* display, Window window, int x0, int y0, int* w, int* h,
          std::vector<unsigned char>* rgb);

double monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The splash's name (red 0, green 63, blue 255) in a row through its strip, 80 to 90%
// of the window's height: the first picture the game draws.
bool shows_first_picture(Display* display, Window window) {
  XWindowAttributes attributes;
  x_error = false;
  if (!XGetWindowAttributes(display, window, &attributes) || x_error) return false;
  int w = attributes.width, h = 1;
  std::vector<unsigned char> rgb;
  for (int row : {83, 85, 87}) {
    if (!grab(display, window, 0, attributes.height * row / 100, &w, &h, &rgb)) return false;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
      if (rgb[i] < 16 && rgb[i + 2] > 240 && rgb[i + 1] * 3 < rgb[i + 2] * 2) return true;
  }
  return false;
}

// Polls every two milliseconds, so that the moments are that close to the events.
int first(Display* display, const std::string& title, double timeout) {
  const double start = monotonic_seconds();
  double mapped = -1, drawn = -1;
  Window found = 0;
  while (drawn < 0 && monotonic_seconds() - start < timeout) {
    if (!found) {
      x_error = false;
      found = search(display, DefaultRootWindow(display), title);
      if (found) mapped = monotonic_seconds();
    }
    if (found && shows_first_picture(display, found)) drawn = monotonic_seconds();
    if (drawn < 0) usleep(2'000);
  }
  printf("%.6f %.6f\n", mapped, drawn);
  return found ? 0 : 1;
}

// A w by h area of the window from (x, y) as 8-bit RGB rows; false when it cannot be
// read (no such window, or the area is not inside it).
bool grab(Display* display, Window window, int x0, int y0, int* w, int* h,
          std::vector<unsigned char>* rgb) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || x_error) return false;
  if (*w < 0) *w = attributes.width;
  if (*h < 0) *h = attributes.height;
  if (x0 < 0 || y0 < 0 || *w <= 0 || *h <= 0 || x0 + *w > attributes.width ||
      y0 + *h > attributes.height)
    return false;
  XImage* image = XGetImage(display, window, x0, y0, static_cast<unsigned>(*w),
                            static_cast<unsigned>(*h), AllPlanes, ZPixmap);
  XSync(display, False);
  if (!image || x_error) {
    if (image) XDestroyImage(image);
    return false;
  }
  rgb->resize(static_cast<size_t>(*w) * *h * 3);
  // Visual masks give each channel's position; Xvfb's default TrueColor is 8 bits each.
  auto channel = [](unsigned long pixel, unsigned long mask) -> unsigned char {
    if (!mask) return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long max = mask >> shift;
    return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / max);
  };
  for (int y = 0; y < *h; ++y) {
    for (int x = 0; x < *w; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      unsigned char* out = rgb->data() + (static_cast<size_t>(y) * *w + x) * 3;
      out[0] = channel(pixel, image->red_mask);
      out[1] = channel(pixel, image->green_mask);
      out[2] = channel(pixel, image->blue_mask);
    }
  }
  XDestroyImage(image);
  return true;
}

// Points well inside the boxes in the picture, one per box: each has a 5 by 5 block of
// one neutral dark grey around it and around the point 6 pixels down and right. A box is
// a tenth of the window on each side, so no other point is taken that close to one.
std::vector<std::pair<int, int>> find_boxes(const std::vector<unsigned char>& rgb, int w, int h) {
  auto inside = [&](int x, int y) {
    if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) return false;
    const unsigned char* c = rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
    if (c[0] != c[1] || c[1] != c[2] || c[0] < 20 || c[0] > 90) return false;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (memcmp(rgb.data() + (static_cast<size_t>(y + dy) * w + x + dx) * 3, c, 3) != 0)
          return false;
    return true;
  };
  std::vector<std::pair<int, int>> found;
  auto near_found = [&](int x, int y) {
    for (auto [fx, fy] : found)
      if (abs(x - fx) < w / 10 && abs(y - fy) < h / 10) return true;
    return false;
  };
  for (int y = 0; y < h; y += 3)
    for (int x = 0; x < w; x += 3)
      if (!near_found(x, y) && inside(x, y) && inside(x + 6, y + 6))
        found.push_back({x + 3, y + 3});
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
  // A server that resets when its last client leaves drops the connections that arrive
  // at that moment (sometimes before the set-up is written: no SIGPIPE then): the
  // display is tried again for a few seconds.
  signal(SIGPIPE, SIG_IGN);
  Display* display = XOpenDisplay(nullptr);
  for (int tries = 0; !display && tries < 50; ++tries) {
    usleep(100'000);
    display = XOpenDisplay(nullptr);
  }
  if (!display) {
    fprintf(stderr, "xwin: cannot open display\n");
    return 1;
  }
  XSetErrorHandler(note_error);
  int status = 2;
  Window window = 0;
  if (command == "find" && (argc == 3 || argc == 4)) {
    status = find(display, argv[2], argc == 4 ? atof(argv[3]) : 0);
  } else if (command == "first" && argc == 4) {
    status = first(display, argv[2], atof(argv[3]));
  } else if (command == "watch" && (argc == 4 || argc == 5)) {
    status = watch(display, atof(argv[2]), atof(argv[3]), argc == 5 ? argv[4] : nullptr);
  } else if (argc >= 3 && !parse_window(argv[2], &window)) {
    status = usage();
  } else if (command == "close" && argc == 3) {
    status = close_window(display, window);
  } else if (command == "ping" && (argc == 3 || argc == 4)) {
    status = ping(display, window, argc == 4 ? atof(argv[3]) : 5);
  } else if (command == "size" && argc == 3) {
    XWindowAttributes attributes;
    status = 1;
    if (XGetWindowAttributes(display, window, &attributes) && !x_error) {
      printf("%d %d\n", attributes.width, attributes.height);
      status = 0;
    }
  } else if (command == "pixel" && argc == 5) {
    int w = 1, h = 1;
    std::vector<unsigned char> rgb;
    status = 1;
    if (grab(display, window, atoi(argv[3]), atoi(argv[4]), &w, &h, &rgb)) {
      printf("%d %d %d\n", rgb[0], rgb[1], rgb[2]);
      status = 0;
    }
  } else if (command == "capture" && argc == 3) {
    int w = -1, h = -1;
    std::vector<unsigned char> rgb;
    status = 1;
    if (grab(display, window, 0, 0, &w, &h, &rgb)) {
      printf("P6\n%d %d\n255\n", w, h);
      fwrite(rgb.data(), 1, rgb.size(), stdout);
      status = 0;
    }
  } else if (command == "boxes" && argc == 3) {
    int w = -1, h = -1;
    std::vector<unsigned char> rgb;
    status = 1;
    if (grab(display, window, 0, 0, &w, &h, &rgb)) {
      for (auto [x, y] : find_boxes(rgb, w, h)) printf("%d %d\n", x, y);
      status = 0;
    }
  } else {
    status = usage();
  }
  fflush(stdout);
  XCloseDisplay(display);
  return status;
}
