#include "engine/draw/gl/gl_canvas_driver.h"

#include "engine/draw/batch.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/draw/image.h"
#include "engine/display/backends.h"
#include "engine/display/window_graphics.h"

namespace engine {

namespace {

void SetTextureParameters(GLenum target, int flags)
{
    bool filtered = flags & IMAGE_FILTERED, mipmapped = flags & IMAGE_MIPMAPPED;
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (target == GL_TEXTURE_3D) glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    GLint mag = filtered ? GL_LINEAR : GL_NEAREST;
    GLint min = filtered ? (mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR)
                         : (mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
}

void UploadLevel(int level, const TPixmap& p)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, p.pitch / 4);
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Each level halves every dimension above 1, down to 1 x 1
void UploadMipmaps(const TPixmap& picture)
{
    std::shared_ptr<TPixmap> level;
    const TPixmap* from = &picture;
    for (int n = 1; from->width > 1 || from->height > 1; ++n) {
        level = ResizePixmap(*from, std::max(1, from->width / 2), std::max(1, from->height / 2));
        UploadLevel(n, *level);
        from = level.get();
    }
}

GLenum Mode(int primitive)
{
    switch (primitive) {
    case PRIMITIVE_LINES: return GL_LINES;
    case PRIMITIVE_POINTS: return GL_POINTS;
    default: return GL_TRIANGLES;
    }
}

// Mesa clips a quad along other triangles than it draws an unclipped one
// with: a quad reaching past the edge (which goes alone) is drawn as the
// context's own quad, so its pixels stay those of the quad primitive
bool IsLoneQuad(const TDrawRun& r)
{
    return r.alone && r.primitive == PRIMITIVE_TRIANGLES && r.vertexCount == 4 && r.indexCount == 6;
}

// Buffer objects came with OpenGL 1.5
bool HasBuffers()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
    return major > 1 || (major == 1 && minor >= 5);
}

} // namespace

// The OpenGL back-end: what the core leaves to it, over a state cache
class TGLCanvasDriver final : public TBatchCanvasDriver {
public:
    // The alpha test and lines are the context's own; sheets are 3D textures
    // (OpenGL 1.2), a frame to a layer
    TGLCanvasDriver() : TBatchCanvasDriver(GLGraphicsDriver(), {true, true, true}) {}

private:
    // A new context: nothing cached is true of it, and its buffer objects are
    // its own (the old ones went with the old context)
    void BeginDisplay(int width, int height, const platform::ViewRect& view) override
    {
        state_ = GlState{};
        sheets_.clear();
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_3D);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        buffers_ = HasBuffers();
        if (buffers_) {
            glGenBuffers(1, &vertexBuffer_);
            glGenBuffers(1, &indexBuffer_);
            glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        }
        SetProjection(width, height, view);
    }

    void ViewChanged(int width, int height, const platform::ViewRect& view) override
    {
        SetProjection(width, height, view);
    }

    // Y grows downward from the top of the picture; the picture fills the
    // window's view rectangle (all of it, but for a letterboxed full screen)
    void SetProjection(int width, int height, const platform::ViewRect& view)
    {
        drawableHeight_ = view.drawableHeight;
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        SetScissor(false);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, height, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glViewport(view.x, view.drawableHeight - view.y - view.h, view.w, view.h);
    }

    void ApplyBlend(int mode)
    {
        if (mode == state_.blend) return;
        state_.blend = mode;
        if (mode == BLEND_MASK) {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GEQUAL, 0.5f);
        } else {
            glDisable(GL_ALPHA_TEST);
        }
        switch (mode) {
        case BLEND_ALPHA: glEnable(GL_BLEND); glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
        case BLEND_LIGHT: glEnable(GL_BLEND); glBlendFunc(GL_SRC_ALPHA, GL_ONE); break;
        case BLEND_SHADE: glEnable(GL_BLEND); glBlendFunc(GL_DST_COLOR, GL_ZERO); break;
        default: glDisable(GL_BLEND); break;   // mask, solid and anything unknown
        }
    }

    bool IsSheet(unsigned name) const { return name < sheets_.size() && sheets_[name]; }

    void BindTexture(unsigned name)
    {
        const GLenum target = IsSheet(name) ? GL_TEXTURE_3D : GL_TEXTURE_2D;
        if (state_.target != target) {
            DisableTexturing();
            glEnable(target);
            state_.target = target;
            state_.texture = 0;
        }
        if (state_.texture != name) {
            glBindTexture(target, name);
            state_.texture = name;
        }
    }

    void DisableTexturing()
    {
        if (!state_.target) return;
        glDisable(state_.target);
        state_.target = 0;
    }

    void SetScissor(bool on)
    {
        if (state_.scissor == int(on)) return;
        if (on) glEnable(GL_SCISSOR_TEST);
        else glDisable(GL_SCISSOR_TEST);
        state_.scissor = int(on);
    }

    // Halves until the proxy texture is accepted (the core asks again smaller)
    bool TextureFits(int width, int height) override
    {
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GLint accepted = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &accepted);
        return accepted != 0;
    }

    TTextureId CreateTexture(const TPixmap& picture, int flags) override
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        BindTexture(name);
        SetTextureParameters(GL_TEXTURE_2D, flags);
        UploadLevel(0, picture);
        if (flags & IMAGE_MIPMAPPED) UploadMipmaps(picture);
        return name;
    }

    // Layers past the pictures stay empty: a frame's layer coordinate
    // weighs its neighbour at 0
    TTextureId CreateSheet(const std::vector<std::shared_ptr<TPixmap>>& layers, int width, int height, int depth,
                           int flags) override
    {
        glTexImage3D(GL_PROXY_TEXTURE_3D, 0, GL_RGBA8, width, height, depth, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GLint accepted = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_3D, 0, GL_TEXTURE_WIDTH, &accepted);
        if (!accepted) return 0;
        GLuint name = 0;
        glGenTextures(1, &name);
        if (sheets_.size() <= name) sheets_.resize(name + 1);
        sheets_[name] = 1;
        BindTexture(name);
        SetTextureParameters(GL_TEXTURE_3D, flags);
        const std::vector<std::uint8_t> empty(std::size_t(width) * height * depth * 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, width, height, depth, 0, GL_RGBA, GL_UNSIGNED_BYTE, empty.data());
        for (std::size_t z = 0; z < layers.size(); ++z) {
            const TPixmap& p = *layers[z];
            glPixelStorei(GL_UNPACK_ROW_LENGTH, p.pitch / 4);
            glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, GLint(z), p.width, p.height, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                            p.pixels);
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return name;
    }

    void ReleaseTexture(TTextureId texture, bool displayAlive) override
    {
        if (!displayAlive) return;
        GLuint name = GLuint(texture);
        if (state_.texture == name) state_.texture = 0;
        if (IsSheet(name)) sheets_[name] = 0;
        glDeleteTextures(1, &name);
    }

    void SetSampling(TTextureId texture, bool nearest, int flags) override
    {
        BindTexture(unsigned(texture));
        SetTextureParameters(IsSheet(unsigned(texture)) ? GL_TEXTURE_3D : GL_TEXTURE_2D, nearest ? 0 : flags);
    }

    void SetClip(const int* box) override
    {
        if (!box) {
            SetScissor(false);
            return;
        }
        SetScissor(true);
        // The back end counts rows from the bottom
        glScissor(box[0], drawableHeight_ - box[1] - box[3], box[2], box[3]);
    }

    void Clear(int red, int green, int blue, const int*) override
    {
        glClearColor(red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    bool ReadBack(int x, int y, int width, int height, TPixmap& into) override
    {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, into.pitch / 4);
        glReadPixels(x, drawableHeight_ - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, into.pixels);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        // The back end reads bottom-up
        std::vector<std::uint8_t> row(std::size_t(width) * 4);
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            std::memcpy(row.data(), into.PixelPtr(0, top), row.size());
            std::memcpy(into.PixelPtr(0, top), into.PixelPtr(0, bottom), row.size());
            std::memcpy(into.PixelPtr(0, bottom), row.data(), row.size());
        }
        return true;
    }

    // One upload a flush: every run's vertices after each other, and the
    // indices counted from the first vertex of all (16 bits hold them while
    // a flush has fewer than 65536 vertices; past that each run is drawn
    // from its own place). The buffers get new storage each time, so the
    // context need not wait for the last draws to finish.
    bool Upload(const TDrawRun* runs, int count)
    {
        if (!buffers_) return false;
        vertices_.clear();
        indices_.clear();
        for (int i = 0; i < count; ++i) {
            const TDrawRun& r = runs[i];
            const std::size_t base = vertices_.size();
            vertices_.insert(vertices_.end(), r.vertices, r.vertices + r.vertexCount);
            for (int k = 0; k < r.indexCount; ++k) indices_.push_back(std::uint16_t(base + r.indices[k]));
        }
        if (vertices_.size() > 65536) return false;
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(TDrawVertex)), vertices_.data(),
                     GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices_.size() * sizeof(std::uint16_t)), indices_.data(),
                     GL_STREAM_DRAW);
        return true;
    }

    // The arrays read from base: an offset into the buffer object, or an address
    void PointArrays(std::uintptr_t base)
    {
        if (base == state_.pointer) return;
        state_.pointer = base;
        auto at = [base](std::size_t offset) { return reinterpret_cast<const void*>(base + offset); };
        glVertexPointer(2, GL_FLOAT, sizeof(TDrawVertex), at(offsetof(TDrawVertex, x)));
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TDrawVertex), at(offsetof(TDrawVertex, r)));
        // u, v and the layer: a plain texture reads only the first two
        static_assert(offsetof(TDrawVertex, layer) == offsetof(TDrawVertex, v) + sizeof(float));
        glTexCoordPointer(3, GL_FLOAT, sizeof(TDrawVertex), at(offsetof(TDrawVertex, u)));
    }

    void DrawRuns(const TDrawRun* runs, int count, float lineWidth) override
    {
        if (lineWidth != state_.lineWidth) {
            glLineWidth(lineWidth);
            state_.lineWidth = lineWidth;
        }
        const bool buffered = Upload(runs, count);
        if (buffered) PointArrays(0);
        else UseClientArrays(true);
        std::size_t v = 0, n = 0;
        for (int i = 0; i < count; ++i) {
            const TDrawRun& r = runs[i];
            ApplyBlend(r.blend);
            if (r.texture) BindTexture(unsigned(r.texture));
            else DisableTexturing();
            if (buffered && IsLoneQuad(r)) {
                glDrawArrays(GL_QUADS, GLint(v), 4);
            } else if (buffered) {
                glDrawElements(Mode(r.primitive), r.indexCount, GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(n * sizeof(std::uint16_t)));
            } else {
                PointArrays(reinterpret_cast<std::uintptr_t>(r.vertices));
                glDrawElements(Mode(r.primitive), r.indexCount, GL_UNSIGNED_SHORT, r.indices);
            }
            v += std::size_t(r.vertexCount), n += std::size_t(r.indexCount);
        }
        if (!buffered) UseClientArrays(false);
    }

    // A flush too large for 16-bit indices across it draws each run from
    // memory: the buffer objects step aside meanwhile
    void UseClientArrays(bool on)
    {
        if (!buffers_) return;
        glBindBuffer(GL_ARRAY_BUFFER, on ? 0 : vertexBuffer_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, on ? 0 : indexBuffer_);
        state_.pointer = ~std::uintptr_t(0);
    }

    struct GlState {
        int blend = 0;             // 0: nothing sent yet on this context
        unsigned texture = 0;
        GLenum target = 0;         // the texturing enabled, 0 none
        int scissor = -1;          // -1 unknown, 0 off, 1 on
        float lineWidth = -1;
        std::uintptr_t pointer = ~std::uintptr_t(0);   // where the arrays point
    };
    // The runs' vertices and indices into the buffer objects; false without them
    GlState state_;
    int drawableHeight_ = 0;
    // Buffer objects (OpenGL 1.5) of the context, 0 where it has none
    unsigned vertexBuffer_ = 0, indexBuffer_ = 0;
    // What a flush uploads, kept from flush to flush
    std::vector<TDrawVertex> vertices_;
    std::vector<std::uint16_t> indices_;
    bool buffers_ = false;
    // Which texture names of the context are sheets
    std::vector<std::uint8_t> sheets_;

};

TCanvasDriver* GLCanvasDriver()
{
    // Never destroyed: frames of images that outlive main still ask it to
    // let their textures go
    static auto* driver = new TGLCanvasDriver;
    return driver;
}

TGraphicsDriver* OpenGLBackEnd() { return GLCanvasDriver(); }

} // namespace engine
