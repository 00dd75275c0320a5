#include "imaging/quantizer.h"

#include <algorithm>
#include <new>
#include <vector>

namespace pictavor {

// Sums are 64-bit so that no image size can overflow them.
struct CQuantizer::Node {
    bool leaf = false;
    std::uint64_t pixelCount = 0;
    std::uint64_t redSum = 0;
    std::uint64_t greenSum = 0;
    std::uint64_t blueSum = 0;
    std::uint64_t alphaSum = 0;
    std::array<std::unique_ptr<Node>, 8> children;
    Node* nextReducible = nullptr;
};

namespace {

struct LeafColour {
    PaletteEntry colour;
    std::uint64_t pixelCount;
};

PaletteEntry MeanColour(std::uint64_t red, std::uint64_t green, std::uint64_t blue,
                        std::uint64_t alpha, std::uint64_t count) {
    if (count == 0) {
        return {};
    }
    return {static_cast<std::uint8_t>(blue / count), static_cast<std::uint8_t>(green / count),
            static_cast<std::uint8_t>(red / count), static_cast<std::uint8_t>(alpha / count)};
}

}  // namespace

CQuantizer::CQuantizer(std::uint32_t colourCount, std::uint32_t colourBits)
    : maxColours_(std::max<std::uint32_t>(colourCount, 16)),
      outputColours_(colourCount),
      colourBits_(std::min<std::uint32_t>(colourBits, 8)) {}

CQuantizer::~CQuantizer() = default;

void CQuantizer::AddColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                           std::uint8_t alpha, std::uint64_t count) {
    std::unique_ptr<Node>* slot = &root_;
    for (std::uint32_t level = 0;; ++level) {
        if (!*slot) {
            *slot = std::make_unique<Node>();
            Node& created = **slot;
            if (level == colourBits_) {
                created.leaf = true;
                ++leafCount_;
            } else {
                created.nextReducible = reducible_[level];
                reducible_[level] = &created;
            }
        }
        Node& node = **slot;
        if (node.leaf) {
            node.pixelCount += count;
            node.redSum += red * count;
            node.greenSum += green * count;
            node.blueSum += blue * count;
            node.alphaSum += alpha * count;
            return;
        }
        const unsigned mask = 128u >> level;
        const unsigned child =
            ((red & mask) ? 4u : 0u) + ((green & mask) ? 2u : 0u) + ((blue & mask) ? 1u : 0u);
        slot = &node.children[child];
    }
}

// Folds the most recently created node of the deepest level that has one
// into a leaf. Deeper levels have no inner nodes then, so its children are
// all leaves.
bool CQuantizer::Reduce() {
    if (colourBits_ == 0) {
        return false;
    }
    std::uint32_t level = colourBits_ - 1;
    while (level > 0 && reducible_[level] == nullptr) {
        --level;
    }
    Node* node = reducible_[level];
    if (node == nullptr) {
        return false;
    }
    reducible_[level] = node->nextReducible;
    node->nextReducible = nullptr;
    std::uint32_t children = 0;
    for (std::unique_ptr<Node>& child : node->children) {
        if (child) {
            node->pixelCount += child->pixelCount;
            node->redSum += child->redSum;
            node->greenSum += child->greenSum;
            node->blueSum += child->blueSum;
            node->alphaSum += child->alphaSum;
            child.reset();
            ++children;
        }
    }
    node->leaf = true;
    leafCount_ -= children - 1;
    return true;
}

// Runs of one colour are fed as a single insertion of the first pixel and
// one of the rest: after the first, the colour's path ends in an existing
// leaf, so the rest creates no node, triggers no reduction, and only adds to
// that leaf, exactly as pixel-by-pixel insertion would.
void CQuantizer::AddRun(PaletteEntry colour, std::uint64_t count) {
    AddColour(colour.red, colour.green, colour.blue, colour.alpha, 1);
    while (leafCount_ > maxColours_ && Reduce()) {
    }
    if (count > 1) {
        AddColour(colour.red, colour.green, colour.blue, colour.alpha, count - 1);
    }
}

bool CQuantizer::ScanImage(const DibView& dib) {
    if ((dib.bpp != 1 && dib.bpp != 4 && dib.bpp != 8 && dib.bpp != 24) || dib.bits == nullptr) {
        return false;
    }
    const PaletteEntry black{};
    auto colourAt = [&](const std::uint8_t* p, std::int32_t x) -> PaletteEntry {
        if (dib.bpp == 24) {
            const std::uint8_t* pixel = p + 3 * static_cast<std::size_t>(x);
            return {pixel[0], pixel[1], pixel[2], 0};
        }
        std::uint32_t index = 0;
        if (dib.bpp == 8) {
            index = p[x];
        } else if (dib.bpp == 4) {
            index = (x & 1) ? (p[x >> 1] & 0x0F) : (p[x >> 1] >> 4);
        } else {
            index = (p[x >> 3] >> (7 - (x & 7))) & 1;
        }
        return index < dib.paletteSize ? dib.palette[index] : black;
    };
    for (std::int32_t row = 0; row < dib.height; ++row) {
        const std::uint8_t* p = dib.bits + dib.stride * static_cast<std::size_t>(row);
        std::int32_t x = 0;
        while (x < dib.width) {
            const PaletteEntry colour = colourAt(p, x);
            std::int32_t end = x + 1;
            while (end < dib.width && colourAt(p, end) == colour) {
                ++end;
            }
            AddRun(colour, static_cast<std::uint64_t>(end - x));
            x = end;
        }
    }
    return true;
}

void CQuantizer::FillPalette(PaletteEntry* palette) const {
    std::vector<LeafColour> leaves;
    // Depth-first, children in index order.
    std::vector<const Node*> stack;
    if (root_) {
        stack.push_back(root_.get());
    }
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (node->leaf) {
            leaves.push_back({MeanColour(node->redSum, node->greenSum, node->blueSum,
                                         node->alphaSum, node->pixelCount),
                              node->pixelCount});
            continue;
        }
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
            if (*child) {
                stack.push_back(child->get());
            }
        }
    }

    const std::size_t leafCount = leaves.size();
    const std::size_t outputs = outputColours_;
    if (outputs >= 16 || leafCount <= outputs) {
        const std::size_t written = std::min<std::size_t>(leafCount, 256);
        for (std::size_t i = 0; i < written; ++i) {
            palette[i] = leaves[i].colour;
        }
        return;
    }
    // Fewer colours than leaves: entry j is the pixel-weighted mean of the
    // j-th of `outputs` consecutive groups of leaves.
    for (std::size_t j = 0; j < outputs; ++j) {
        std::uint64_t red = 0, green = 0, blue = 0, alpha = 0, count = 0;
        for (std::size_t i = j * leafCount / outputs; i < (j + 1) * leafCount / outputs; ++i) {
            const LeafColour& leaf = leaves[i];
            red += leaf.colour.red * leaf.pixelCount;
            green += leaf.colour.green * leaf.pixelCount;
            blue += leaf.colour.blue * leaf.pixelCount;
            alpha += leaf.colour.alpha * leaf.pixelCount;
            count += leaf.pixelCount;
        }
        palette[j] = MeanColour(red, green, blue, alpha, count);
    }
}

void LowerColorDepth(Image& image, std::uint32_t bits) {
    if (bits == 0 || bits > 8 || static_cast<std::int32_t>(bits) >= image.GetBpp()) {
        return;
    }
    const std::uint32_t colours = 1u << bits;
    try {
        std::array<PaletteEntry, 256> palette{};
        {
            CQuantizer quantizer(colours, bits);
            quantizer.ScanImage(image.GetDIB());
            quantizer.FillPalette(palette.data());
        }
        image.DecreaseBpp(bits, false, palette.data(), colours);
    } catch (const std::bad_alloc&) {
        // A tree that could not be built is thrown away whole; the image
        // keeps its depth, as for any change that cannot be applied.
        return;
    }
    if (!image.AlphaPaletteIsValid()) {
        image.AlphaPaletteEnable(false);
    }
}

}  // namespace pictavor
