"""Prints how many rectangles make the input shape of an X window: 0 when every
pointer event goes through it to what lies below. Usage: input_shape.py <window id>"""
import ctypes
import ctypes.util
import sys

SHAPE_INPUT = 2


def main():
    window = int(sys.argv[1], 0)
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    xext = ctypes.CDLL(ctypes.util.find_library("Xext"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xext.XShapeGetRectangles.restype = ctypes.c_void_p
    xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    count = ctypes.c_int(0)
    ordering = ctypes.c_int(0)
    rectangles = xext.XShapeGetRectangles(display, window, SHAPE_INPUT, ctypes.byref(count), ctypes.byref(ordering))
    if rectangles:
        x11.XFree(rectangles)
    print(count.value)


if __name__ == "__main__":
    main()
