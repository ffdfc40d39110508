"""Lists the chunks of a RIFF/RF64 WAV file and what its markers say, one fact a line, read with
nothing but Python's own struct module (no code of the program under test):

  riff ID SIZE OK           the RIFF (or RF64) id, its size (the ds64 chunk's for RF64) and
                            whether it covers the file exactly
  chunk ID SIZE             every chunk in file order
  cue ID POSITION OFFSET    a cue point: its id, play-order position and sample offset
  labl ID NAME              a label
  ltxt ID LENGTH PURPOSE    a labelled length
  bext TIMEREFERENCE VERSION ORIGINATOR
"""
import struct
import sys


def main(path):
    data = open(path, "rb").read()
    riff_id, riff_size, wave = struct.unpack_from("<4sI4s", data, 0)
    assert wave == b"WAVE", wave
    at = 12
    facts = []
    while at + 8 <= len(data):
        chunk_id, size = struct.unpack_from("<4sI", data, at)
        body = at + 8
        if chunk_id == b"ds64":
            riff_size, data_size = struct.unpack_from("<QQ", data, body)
        if chunk_id == b"data" and size == 0xFFFFFFFF:
            size = data_size
        facts.append("chunk %s %d" % (chunk_id.decode("latin-1"), size))
        if chunk_id == b"cue ":
            (count,) = struct.unpack_from("<I", data, body)
            for i in range(count):
                cue, position, fcc, _, _, offset = struct.unpack_from("<II4sIII", data,
                                                                      body + 4 + 24 * i)
                assert fcc == b"data", fcc
                facts.append("cue %d %d %d" % (cue, position, offset))
        if chunk_id == b"LIST" and data[body:body + 4] == b"adtl":
            sub = body + 4
            while sub < body + size:
                sub_id, sub_size = struct.unpack_from("<4sI", data, sub)
                if sub_id == b"labl":
                    (cue,) = struct.unpack_from("<I", data, sub + 8)
                    name = data[sub + 12:sub + 8 + sub_size].rstrip(b"\0").decode("utf-8")
                    facts.append("labl %d %s" % (cue, name))
                if sub_id == b"ltxt":
                    cue, length, purpose = struct.unpack_from("<II4s", data, sub + 8)
                    facts.append("ltxt %d %d %s" % (cue, length, purpose.decode("latin-1")))
                sub += 8 + sub_size + sub_size % 2
        if chunk_id == b"bext":
            originator = data[body + 256:body + 288].rstrip(b"\0").decode("latin-1")
            low, high, version = struct.unpack_from("<IIH", data, body + 338)
            facts.append("bext %d %d %s" % (low + (high << 32), version, originator))
        at = body + size + size % 2
    covers = riff_size + 8 == len(data) and at == len(data)
    print("riff %s %d %s" % (riff_id.decode("latin-1"), riff_size, "ok" if covers else "WRONG"))
    for fact in facts:
        print(fact)


if __name__ == "__main__":
    main(sys.argv[1])
