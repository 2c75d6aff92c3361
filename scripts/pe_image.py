"""Reading a built Windows program (a PE file) without running it: its
sections, its data directories and its numbered resources."""
import struct

# Data directories by index.
EXCEPTION_DIRECTORY = 3
RESOURCE_DIRECTORY = 2


class Image:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from('<I', data, 0x3C)[0]
        if data[pe:pe + 4] != b'PE\0\0':
            raise ValueError('not a PE file')
        self.machine, count = struct.unpack_from('<HH', data, pe + 4)
        optional_size = struct.unpack_from('<H', data, pe + 20)[0]
        magic = struct.unpack_from('<H', data, pe + 24)[0]
        self._directories = pe + 24 + (96 if magic == 0x10B else 112)
        table = pe + 24 + optional_size
        # (name, rva, size in memory, file offset)
        self.sections = []
        self.virtual_sizes = {}  # name: bytes in memory, without the file's padding
        for i in range(count):
            name, virtual_size, rva, raw_size, raw_offset = struct.unpack_from('<8sIIII', data, table + 40 * i)
            self.virtual_sizes.setdefault(name.rstrip(b'\0').decode('ascii', 'replace'), virtual_size)
            self.sections.append((name.rstrip(b'\0').decode('ascii', 'replace'), rva,
                                  max(virtual_size, raw_size), raw_offset))

    def directory(self, index):
        """(rva, size) of a data directory; (0, 0) when absent."""
        return struct.unpack_from('<II', self.data, self._directories + 8 * index)

    def section(self, name):
        return next((s for s in self.sections if s[0] == name), None)

    def at_rva(self, rva, size):
        for _, start, length, raw in self.sections:
            if start <= rva and rva + size <= start + length:
                return self.data[raw + rva - start:raw + rva - start + size]
        raise ValueError(f'RVA {rva:#x} is outside every section')

    def resources(self):
        """{(type, name): data} for numbered types and names, first language."""
        root_rva, _ = self.directory(RESOURCE_DIRECTORY)
        if root_rva == 0:
            raise ValueError('no resource section')
        _, start, length, raw = next(s for s in self.sections if s[1] <= root_rva < s[1] + s[2])
        rsrc = self.data[raw + root_rva - start:raw + length]

        def entries(offset):
            named, numbered = struct.unpack_from('<12xHH', rsrc, offset)
            for i in range(named + numbered):
                yield struct.unpack_from('<II', rsrc, offset + 16 + 8 * i)

        found = {}
        for kind, kind_dir in entries(0):
            for name, name_dir in entries(kind_dir & 0x7FFFFFFF):
                _, leaf = next(entries(name_dir & 0x7FFFFFFF))
                data_rva, size = struct.unpack_from('<II', rsrc, leaf)
                found[(kind, name)] = self.at_rva(data_rva, size)
        return found


def load(path):
    with open(path, 'rb') as f:
        return Image(f.read())
