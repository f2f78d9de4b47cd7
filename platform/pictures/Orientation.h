// The orientation a camera records in a JPEG's Exif block, and pictures turned upright by it.
#pragma once

#include <QImage>
#include <cstddef>
#include <string>
#include <vector>

// Exif's eight orientations: how the stored rows are to be turned for an upright picture.
enum TOrientation {
    orUpright = 1,
    orMirrored = 2,          // left and right swapped
    orUpsideDown = 3,        // turned by 180°
    orFlipped = 4,           // top and bottom swapped
    orTransposed = 5,        // the stored rows are the picture's columns, left to right
    orTurnedRight = 6,       // to be turned 90° clockwise
    orTransversed = 7,       // the stored rows are the columns, right to left, upside down
    orTurnedLeft = 8,        // to be turned 90° anticlockwise
};

// True for the orientations whose upright picture is the stored one's height wide.
bool SwapsAxes(TOrientation orientation);

// The orientation of an APP1 segment's content ("Exif\0\0", then a TIFF block in either byte
// order whose first directory holds tag 0x0112). Upright when the block is not Exif, is damaged
// or cut short, or holds no valid orientation: every read is checked against size.
TOrientation ExifOrientation(const unsigned char* data, std::size_t size);

// When the photo was taken, as the Exif block says it (tag 0x9003 in the Exif directory that
// tag 0x8769 of the first directory points to): "YYYY:MM:DD HH:MM:SS". Empty when there is no
// such date or the block is damaged. ExifDateTaken reads an APP1 segment's content, as
// ExifOrientation does; TiffDateTaken the TIFF block alone (from its byte order mark on).
std::string ExifDateTaken(const unsigned char* data, std::size_t size);
std::string TiffDateTaken(const unsigned char* data, std::size_t size);

// Puts decoded rows of a stored width × height picture into the upright picture, so that no
// second picture of the full size is ever needed. Rows that stay rows (orientations 1 to 4) are
// decoded straight into their upright row; the others pass through a strip of rows.
class UprightRows {
public:
    // upright must have the upright size (SwapsAxes: height × width) and 32 bits per pixel.
    UprightRows(QImage& upright, int width, int height, TOrientation orientation, int stripRows);

    // Where decoded row y, the index-th of the current batch, is to be written.
    unsigned char* RowToDecode(int y, int index);
    // The rows first .. first + count - 1 are decoded: mirror or scatter them into place.
    void Place(int first, int count);

private:
    QImage& upright_;
    int width_;
    int height_;
    TOrientation orientation_;
    std::vector<unsigned char> strip_;  // for the orientations that turn rows into columns
};
