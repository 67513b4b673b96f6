#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/image/scratch_rooms.hpp"
#include "platform/image/shared_picture.hpp"

#include "icns_file.hpp"

namespace glyphmill::icns {

// One of the ten files of an iconset folder and the element that carries it.
struct IconSlot {
    const char* filename;
    std::uint32_t pixels;
    ElementType type;
    bool argb;  // packed ARGB planes rather than PNG bytes
};

// In the order the elements are written.
extern const std::array<IconSlot, 10> kIconSlots;

// Reads the standard files present in `folder` and packs them into a container. Every present
// file must be a whole PNG of its slot's size (a link to one will do; a link leading nowhere is
// refused), and at least one must be there; other files are ignored. Throws IcnsError or image::ImageError naming the
// faulty file.
std::vector<std::uint8_t> packIconset(const std::filesystem::path& folder);
// The same with the files proven to decode on at most `threads` threads (the plain form uses up
// to two, within the processors this process may run on) and read on one more. With one, they
// are taken in table order on the calling thread; with more, the fault reported is still the one
// of the earliest faulty file in table order, as if they had been taken one by one.
std::vector<std::uint8_t> packIconset(const std::filesystem::path& folder, std::size_t threads);

// Takes the container's pieces (see containerPieces) one after another.
using ContainerWriter = std::function<void(std::span<const std::span<const std::uint8_t>>)>;

// What a packing may be handed to go faster, none of it changing what it packs or refuses: the
// source a generation decoded whole, which proves a file holding the image data it was decoded
// from without decoding it again; rooms made up front (makeProofRooms) for the other proofs.
struct PackingAids {
    const image::SharedPictureReader* proven = nullptr;
    image::ScratchRooms* rooms = nullptr;
};

// The same, handing the container to `write` instead of returning it. With more than one
// thread, `write` is called on a thread of its own as soon as every file is read, while the
// files are still being proven, so writing overlaps the proofs; where a file cannot be read it
// is not called. Returns when both are done, throwing the fault packIconset reports ahead of
// any `write` threw: a caller must not keep what `write` wrote unless this returns.
void packIconset(const std::filesystem::path& folder, const ContainerWriter& write, const PackingAids& aids = {});
void packIconset(const std::filesystem::path& folder, std::size_t threads, const ContainerWriter& write,
                 const PackingAids& aids = {});

// One room per thread the first form above proves on, for the files below the largest size:
// made before the folder is whole (a packer may be started early and wait), so that the proofs
// fault no fresh pages. `largestProven` as whether PackingAids::proven will be given.
image::ScratchRooms makeProofRooms(bool largestProven);

struct IconFile {
    std::string filename;
    std::vector<std::uint8_t> png;
};

// The PNG files an iconset folder holds for the container `bytes`. Each slot is filled from its
// own element (PNG, JPEG 2000, or ARGB for 16 and 32 pixels) or, where that is absent, from the
// older elements of its size: "icp4"/"icp5", then the legacy RGB + mask pairs ("is32", "il32",
// "it32"). Elements of no slot (48 pixels, table of contents, version, name…) are skipped.
// Every element of a slot is decoded in full before anything is returned; PNG data is kept
// byte for byte, other forms are written as PNG. Throws IcnsError naming `file` and the element
// for malformed input, or when no element fills any slot.
std::vector<IconFile> unpackIconset(std::span<const std::uint8_t> bytes, const std::filesystem::path& file);

}  // namespace glyphmill::icns
