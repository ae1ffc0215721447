// The OpenGL program reads ".GWA" files (GL node files) as WAD files, so
// that their GL markers and GL lumps join the lump directory; otherwise such
// a file is one lump like any other file of an unknown kind.
#pragma once

extern bool w_gwafilesaswads;
