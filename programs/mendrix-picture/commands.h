// The commands of mendrix-picture, one file each; each returns the status to exit with.
#pragma once

#include "programs/mendrix-picture/picture_command_line.h"

namespace mendrix::tool {

// from-png: a PNG image made into a picture file that fits its place.
int fromPng(const PictureCommand& command);
// to-png: a picture file written back as a PNG image with its palette.
int toPng(const PictureCommand& command);
// info: a picture file described and checked against where the show puts it.
int info(const PictureCommand& command);

}  // namespace mendrix::tool
