// Taking the identifiers out of a capture, so that it can be handed on without naming the user's
// hardware. First every identifier field the answers are known to carry is replaced by a
// placeholder of the same length, each answer known by the typed call it answers (the field
// tables of anonymize.cpp: the storage device descriptor's serial; ATA IDENTIFY's serial, world
// wide name and media serial, from an ATA command and through ATA PASS-THROUGH; standard INQUIRY
// data from byte 36 on; the unit serial number and device identification pages; NVMe Identify
// Controller's serial and Identify Namespace's NGUID and EUI-64; the drive's /dev/disk/by-id
// names). Then each identifier so learnt (four bytes or longer) is searched for in every recorded
// answer, name, system text, fact and conversion, as it was, in the other ATA byte order, and a
// binary one as hexadecimal text, and replaced there too (where several start at one place, the
// longest).
//
// Blanks and zero bytes around a text identifier stay as they were, so every field keeps its
// layout; one identifier gets the same placeholder wherever it appears ("ANON0001", "ANON0002", ...
// as long as the identifier). The IDENTIFY integrity word is recomputed where the drive set one.
// The recorded ANSI conversions follow the bytes they convert.
#pragma once

#include "backends/capture/typed_capture.h"

namespace tolvex::capture {

// Returns how many identifier fields were replaced (the search's finds are not counted).
int Anonymize(typed::Capture& capture);

// The placeholder for the `number`-th distinct identifier (from 1), `length` characters long.
std::string Placeholder(int number, std::size_t length);

}  // namespace tolvex::capture
