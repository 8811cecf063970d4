// AVI files read back by the test's own reader of RIFF chunks (a code, a
// 32-bit little-endian size, the data, a pad byte after odd sizes; lists
// carry a type first), and by ffprobe.
#ifndef KORVEX_TEST_AVIREAD_H
#define KORVEX_TEST_AVIREAD_H

#include "testsupport.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace aviread
{
    struct chunk
    {
        std::string code, type;   // type: a list's
        size_t at = 0, size = 0;  // where its data starts, and its size
        std::vector<chunk> children;
    };

    inline uint32_t u32(const std::string &b, size_t at)
    {
        if(at + 4 > b.size()) return 0;
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
               uint32_t(uint8_t(b[at + 3])) << 24;
    }
    inline uint16_t u16(const std::string &b, size_t at)
    {
        if(at + 2 > b.size()) return 0;
        return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
    }

    // The chunks from at to end; false when one runs past end.
    inline bool chunks(const std::string &b, size_t at, size_t end, std::vector<chunk> &out)
    {
        while(at + 8 <= end)
        {
            chunk c;
            c.code = b.substr(at, 4);
            c.size = u32(b, at + 4);
            c.at = at + 8;
            if(c.at + c.size > end) return false;
            if(c.code == "RIFF" || c.code == "LIST")
            {
                c.type = b.substr(c.at, 4);
                if(!chunks(b, c.at + 4, c.at + c.size, c.children)) return false;
            }
            at = c.at + c.size + (c.size & 1);
            out.push_back(c);
        }
        return at == end;
    }

    struct file
    {
        std::string bytes;
        chunk riff;
        bool ok = false;

        explicit file(const std::string &path) : bytes(testsupport::readfile(path))
        {
            std::vector<chunk> top;
            ok = chunks(bytes, 0, bytes.size(), top) && top.size() == 1 && top[0].code == "RIFF" && top[0].type == "AVI ";
            if(ok) riff = top[0];
        }

        // The first chunk along a path of codes or list types.
        const chunk *find(const std::vector<std::string> &path) const
        {
            const chunk *c = &riff;
            for(const std::string &step : path)
            {
                const chunk *next = nullptr;
                for(const chunk &k : c->children)
                    if(k.code == step || k.type == step) { next = &k; break; }
                if(!next) return nullptr;
                c = next;
            }
            return c;
        }

        // The n-th stream's list.
        const chunk *stream(int n) const
        {
            const chunk *hdrl = find({ "hdrl" });
            if(!hdrl) return nullptr;
            for(const chunk &k : hdrl->children) if(k.type == "strl" && n-- == 0) return &k;
            return nullptr;
        }

        static const chunk *child(const chunk *c, const std::string &code)
        {
            if(!c) return nullptr;
            for(const chunk &k : c->children) if(k.code == code) return &k;
            return nullptr;
        }

        uint32_t field32(const chunk *c, size_t offset) const { return c ? u32(bytes, c->at + offset) : 0; }
        uint16_t field16(const chunk *c, size_t offset) const { return c ? u16(bytes, c->at + offset) : 0; }

        struct entry
        {
            std::string code;
            uint32_t flags, offset, size;
        };

        std::vector<entry> index() const
        {
            std::vector<entry> out;
            const chunk *idx = find({ "idx1" });
            if(!idx) return out;
            for(size_t at = idx->at; at + 16 <= idx->at + idx->size; at += 16)
                out.push_back({ bytes.substr(at, 4), u32(bytes, at + 4), u32(bytes, at + 8), u32(bytes, at + 12) });
            return out;
        }

        // Where the "movi" list's type lies: index offsets count from it.
        size_t movibase() const
        {
            const chunk *movi = find({ "movi" });
            return movi ? movi->at : 0;
        }
    };

    // ffprobe's view of the streams: one "key=value" per line, streams in
    // order, each line prefixed with the stream's index.
    inline std::map<std::string, std::string> probe(const std::string &path, int &status)
    {
        testsupport::runresult r = testsupport::shell(
            "ffprobe -v error -show_entries stream=index,codec_name,codec_tag_string,width,height,pix_fmt,r_frame_rate,"
            "sample_rate,channels,sample_fmt,bits_per_sample -of flat '" + path + "'");
        status = r.status;
        std::map<std::string, std::string> fields;
        size_t at = 0;
        while(at < r.output.size())
        {
            size_t end = r.output.find('\n', at);
            if(end == std::string::npos) end = r.output.size();
            std::string line = r.output.substr(at, end - at);
            size_t eq = line.find('=');
            if(eq != std::string::npos)
            {
                std::string value = line.substr(eq + 1);
                if(value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
                fields[line.substr(0, eq)] = value;
            }
            at = end + 1;
        }
        return fields;
    }

    // ffprobe's view of the first stream of a kind ("v" or "a"): the count
    // of its frames (for sound its samples) and its duration in seconds as
    // the headers give them, and where its last packet ends, in seconds, as
    // the file holds it; -1 where it gives none.
    struct length
    {
        long frames = -1;
        double duration = -1, end = -1;
    };

    inline length probelength(const std::string &path, const char *kind)
    {
        std::string select = std::string("ffprobe -v error -select_streams ") + kind + ":0 ";
        testsupport::runresult header = testsupport::shell(select + "-show_entries stream=nb_frames,duration -of default=nw=1 '" +
                                                           path + "'");
        testsupport::runresult packets = testsupport::shell(select + "-show_entries packet=pts_time,duration_time -of csv=p=0 '" +
                                                            path + "' | tail -n 1");
        length l;
        size_t frames = header.output.find("nb_frames="), duration = header.output.find("duration=");
        if(frames != std::string::npos) l.frames = std::atol(header.output.c_str() + frames + 10);
        if(duration != std::string::npos && header.output.compare(duration + 9, 3, "N/A"))
            l.duration = std::atof(header.output.c_str() + duration + 9);
        size_t comma = packets.output.find(',');
        if(comma != std::string::npos) l.end = std::atof(packets.output.c_str()) + std::atof(packets.output.c_str() + comma + 1);
        return l;
    }

    // One stream of probe's fields in a line: the video's codec, tag, pixel
    // format, size and rate; the sound's codec, rate and channels. Empty
    // when there is no such stream.
    inline std::string layout(std::map<std::string, std::string> &p, int stream)
    {
        std::string s = "streams.stream." + std::to_string(stream) + ".";
        if(!p.count(s + "codec_name")) return "";
        if(p.count(s + "width") && !p[s + "width"].empty())
            return p[s + "codec_name"] + " " + p[s + "codec_tag_string"] + " " + p[s + "pix_fmt"] + " " + p[s + "width"] +
                   "x" + p[s + "height"] + " " + p[s + "r_frame_rate"];
        return p[s + "codec_name"] + " " + p[s + "sample_rate"] + " " + p[s + "channels"];
    }
}

#endif
