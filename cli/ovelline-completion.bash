# bash completion for ovelline (installed as share/bash-completion/completions/ovelline)

_ovelline() {
    local cur prev words cword
    _init_completion || return

    local command=
    local i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
        -*) ;;
        *) command=${words[i]}; break ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W 'bake batch about --help --version' -- "$cur"))
        return
    fi

    case $command in
    bake)
        case $prev in
        -o | --output) _filedir '@(png|tga|jpg|jpeg|PNG|TGA|JPG|JPEG)'; return ;;
        --texture) _filedir '@(png|jpg|jpeg|tga|bmp|PNG|JPG|JPEG|TGA|BMP)'; return ;;
        --save) _filedir '@(ac|obj|glb|gltf)'; return ;;
        --plugin) _filedir p; return ;;
        --json) _filedir json; return ;;
        --report) _filedir png; return ;;
        --pose) COMPREPLY=($(compgen -W 'auto as-loaded x,y,z' -- "$cur")); return ;;
        --pairing) COMPREPLY=($(compgen -W 'matched sorted' -- "$cur")); return ;;
        --padding-mode) COMPREPLY=($(compgen -W 'fill adjacent' -- "$cur")); return ;;
        --filter) COMPREPLY=($(compgen -W 'nearest bilinear' -- "$cur")); return ;;
        --gutter) COMPREPLY=($(compgen -W 'transparent white' -- "$cur")); return ;;
        --unmatched) COMPREPLY=($(compgen -W 'nearest leave' -- "$cur")); return ;;
        --size | --padding | --normal-map | --threads | --unmatched-samples | --max-distance | --miss-color) return ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--output --size --texture --save --texel-centers --padding --padding-mode
                --best --filter --json --report --all-textures --gutter --all-objects --udim --normal-map
                --threads --whole-buffer --pairing --pose --unmatched --unmatched-samples --max-distance
                --miss-color --plugin --quiet --help' -- "$cur"))
        else
            _filedir '@(ac|obj|gltf|glb|AC|OBJ|GLTF|GLB)'
        fi
        ;;
    batch)
        case $prev in
        -j | --jobs) return ;;
        --plugin) _filedir p; return ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--jobs --plugin --quiet --help' -- "$cur"))
        else
            _filedir
        fi
        ;;
    about)
        case $prev in
        --plugin) _filedir p; return ;;
        esac
        COMPREPLY=($(compgen -W '--plugin' -- "$cur"))
        ;;
    esac
} &&
    complete -F _ovelline ovelline
